/*
 * Builds the age-group pop-up on a PopupPanelView: a heading over the top 12% of the panel and,
 * below it, a two-column table with the labels in a stretching column and check marks in a fixed
 * 30-pixel column. The rows come from LibraryApi::ageLabels and live in m_rows with a selected
 * flag. didSelectRow resets the flags, rebuilds the table and then passes the label to the
 * delegate; a click on the dimming control goes to HideAgeView. The delegate is held through
 * WeakDelegate and checked for null before each call. Static helpers build and read the age
 * button, whose text sits in a child label named AgeBtnText.
 */
#include "library/ui/ChoseAgeView.h"

#include "core/ui/Common.h"
#include "library/LibraryApi.h"
#include "library/ui/ChoseAgeDelegate.h"
#include "platform/AppSettings.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

namespace {
constexpr int kCheckColumnWidth = 30;
} // namespace

ChoseAgeView::ChoseAgeView(const QRect &frame, ChoseAgeDelegate *delegate, QWidget *parent)
    : PopupPanelView(QRect(QPoint(0, 0), frame.size()), QStringLiteral("rgba(128, 128, 128, 204)"),
                     QStringLiteral("请选择"), parent)
{
    m_delegate.set(delegate);
    setObjectName(QStringLiteral("ChoseAgeView"));
    connect(dimmingControl(), &QPushButton::clicked, this, &ChoseAgeView::HideView);

    const QRectF frameOfPanel = cframe();
    panel()->setStyleSheet(QStringLiteral("#panel { border-radius: 15px; }"));
    heading()->setObjectName(QStringLiteral("heading"));
    heading()->setGeometry(QRectF(0, 0, frameOfPanel.width(), 0.12 * frameOfPanel.height()).toRect());
    QFont headingFont;
    headingFont.setPixelSize(18);
    heading()->setFont(headingFont);

    QTableWidget *table = this->table();
    table->setObjectName(QStringLiteral("CATableView"));
    // For a 300×400 panel the heading is 300×48 and the table lies at (5, 48), 290×352.
    table->setGeometry(QRectF(5, 0.12 * frameOfPanel.height(), frameOfPanel.width() - 10,
                              frameOfPanel.height() - 0.12 * frameOfPanel.height())
                           .toRect());
    table->setColumnCount(2);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
    table->setColumnWidth(1, kCheckColumnWidth);
    connect(table, &QTableWidget::cellClicked, this, [this](int row, int) { didSelectRow(row); });
    InitDate();
}

ChoseAgeView::~ChoseAgeView() = default;

void ChoseAgeView::InitDate()
{
    m_rows.clear();
    for (const QString &label : LibraryApi::ageLabels())
        m_rows.append(StuSelectedMode{label, false});
    reloadData();
}

void ChoseAgeView::reloadData()
{
    QTableWidget *table = this->table();
    // Clears the old items and check widgets before the rows are rebuilt.
    table->clearContents();
    table->setRowCount(int(m_rows.size()));
    const int rowHeight = qRound(this->rowHeight());
    QFont font;
    font.setPixelSize(AppSettings::instance().isPad() ? 22 : 17);
    for (int row = 0; row < m_rows.size(); ++row) {
        auto *item = new QTableWidgetItem(m_rows.at(row).Item);
        item->setFont(font);
        item->setForeground(Qt::black);
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        table->setItem(row, 0, item);
        auto *check = new QLabel;
        check->setObjectName(QStringLiteral("check"));
        check->setAlignment(Qt::AlignCenter);
        // The check image is scaled to 14×14 whatever its own size.
        check->setPixmap(QPixmap::fromImage(Common::GetYesNoPic(m_rows.at(row).selected)
                                                .scaled(14, 14, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
        check->setProperty("checked", m_rows.at(row).selected);
        // The check mark lets clicks through, so a tap on it still selects its row.
        check->setAttribute(Qt::WA_TransparentForMouseEvents);
        table->setCellWidget(row, 1, check);
        table->setRowHeight(row, rowHeight);
    }
}

void ChoseAgeView::didSelectRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    const QString chosen = m_rows.at(row).Item;
    // Rows are matched by label, so every row carrying the chosen label is marked.
    for (StuSelectedMode &mode : m_rows)
        mode.selected = mode.Item == chosen;
    // The marks are redrawn before the delegate acts on the choice.
    reloadData();
    if (ChoseAgeDelegate *d = m_delegate.get())
        d->ChoseAge(chosen);
}

void ChoseAgeView::HideView()
{
    if (ChoseAgeDelegate *d = m_delegate.get())
        d->HideAgeView();
}

QPushButton *ChoseAgeView::makeAgeButton(const QString &label, int barHeight, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("AgeBtn"));
    button->setFocusPolicy(Qt::NoFocus);
    button->setCheckable(true); // its checked state mirrors whether the pop-up shows
    // For a 44-pixel bar the button is 64×27.
    button->setGeometry(QRectF(0, 0, 1.464 * barHeight, 0.61 * barHeight).toRect());
    // A fixed size keeps the bar from stretching or shrinking the button.
    button->setFixedSize(button->size());
    button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: 1px solid white; "
                                         "border-radius: 5px; }"));
    auto *text = new QLabel(label, button);
    text->setObjectName(QStringLiteral("AgeBtnText"));
    text->setTextFormat(Qt::PlainText);
    text->setGeometry(0, 0, button->width(), button->height());
    text->setAlignment(Qt::AlignCenter);
    QFont font;
    font.setPixelSize(AppSettings::instance().isPad() ? 24 : 18);
    text->setFont(font);
    text->setStyleSheet(QStringLiteral("QLabel { color: white; background: transparent; border: none; }"));
    // Clicks go through the text to the button, so the whole button toggles.
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    return button;
}

void ChoseAgeView::setAgeButtonText(QPushButton *button, const QString &label)
{
    // With a null button or no text label there is nothing to change.
    if (auto *text = button ? button->findChild<QLabel *>(QStringLiteral("AgeBtnText")) : nullptr)
        text->setText(label);
}

QString ChoseAgeView::ageButtonText(const QPushButton *button)
{
    // With a null button or no text label the answer is an empty string.
    const auto *text = button ? button->findChild<QLabel *>(QStringLiteral("AgeBtnText")) : nullptr;
    return text ? text->text() : QString();
}
