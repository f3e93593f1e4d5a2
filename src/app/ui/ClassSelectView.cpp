#include "app/ui/ClassSelectView.h"

#include "app/ui/ClassSelectedProtocol.h"
#include "core/ui/Common.h"
#include "platform/AppSettings.h"
#include "platform/UserDefaults.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

static void registerViewImagesForChooser()
{
    Q_INIT_RESOURCE(view_images);
}

namespace {

constexpr int kCheckColumnWidth = 30;

bool isPad()
{
    return AppSettings::instance().isPad();
}

// The largest pixel size up to `px` at which `text` fits `width`.
QFont shrunkFont(const QString &text, int px, int width)
{
    QFont font;
    font.setPixelSize(px);
    while (px > 6 && QFontMetrics(font).horizontalAdvance(text) > width)
        font.setPixelSize(--px);
    return font;
}

} // namespace

ClassSelectView::ClassSelectView(const QRect &frame, ClassSelectedProtocol *delegate, const ClassModelList &dataArray,
                                 QWidget *parent)
    : QWidget(parent), m_dataArray(dataArray), m_control(new QPushButton(this)), m_panel(new QWidget(this)),
      m_table(new QTableWidget(m_panel))
{
    registerViewImagesForChooser();
    setDelegate(delegate);
    setGeometry(frame);
    const double W = frame.width(), H = frame.height();

    m_control->setObjectName(QStringLiteral("dimmingControl"));
    m_control->setGeometry(0, 0, frame.width(), frame.height());
    m_control->setFocusPolicy(Qt::NoFocus);
    m_control->setStyleSheet(QStringLiteral("QPushButton { border: none; background: rgba(0, 0, 0, 204); }"));
    connect(m_control, &QPushButton::clicked, this, &ClassSelectView::controlClick);

    m_cframe = QRectF(0.1 * W, 0.19 * H, 0.82 * W, 0.6 * H);
    m_panel->setObjectName(QStringLiteral("panel"));
    m_panel->setGeometry(m_cframe.toRect());
    m_panel->setAttribute(Qt::WA_NoMousePropagation);
    const int pw = m_panel->width(), ph = m_panel->height();
    auto *background = new QLabel(m_panel);
    background->setGeometry(0, 0, pw, ph);
    background->setScaledContents(true);
    background->setPixmap(Common::pixmapNamed(QStringLiteral("Bg_pop.png")));
    background->lower(); // under the heading and the table

    const double headingHeight = 0.12 * m_cframe.height();
    auto *heading = new QLabel(QStringLiteral("请选择班级"), m_panel);
    heading->setObjectName(QStringLiteral("heading"));
    heading->setGeometry(QRectF(0, 0, m_cframe.width(), headingHeight).toRect());
    QFont headingFont;
    headingFont.setPixelSize(isPad() ? 24 : 18);
    heading->setFont(headingFont);
    heading->setAlignment(Qt::AlignCenter);
    heading->setStyleSheet(QStringLiteral("QLabel { color: white; background: transparent; border-radius: 10px; }"));

    m_table->setObjectName(QStringLiteral("ClassSelectTableView"));
    m_table->setGeometry(QRectF(5, headingHeight, m_cframe.width() - 10, m_cframe.height() - headingHeight).toRect());
    m_table->setColumnCount(2);
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
    m_table->setColumnWidth(1, kCheckColumnWidth);
    m_table->setShowGrid(false);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setStyleSheet(QStringLiteral("QTableWidget { background: transparent; }"));
    m_table->viewport()->setAutoFillBackground(false);
    connect(m_table, &QTableWidget::cellClicked, this, [this](int row, int) { didSelectRow(row); });

    m_imageyes = Common::imageNamed(QStringLiteral("Btn_yes.png"));
    m_imageno = Common::imageNamed(QStringLiteral("Btn_no.png"));
    reloadData();
}

ClassSelectView::~ClassSelectView() = default;

void ClassSelectView::reloadData()
{
    m_table->clearContents();
    m_table->setRowCount(int(m_dataArray.size()));
    const int rowHeight = qRound(this->rowHeight());
    const int textWidth = m_table->width() - kCheckColumnWidth - 8;
    const int px = isPad() ? 22 : 15;
    for (int row = 0; row < m_dataArray.size(); ++row) {
        const QSharedPointer<ClassModel> &model = m_dataArray.at(row);
        const QString name = model ? model->className.text() : QString();
        auto *item = new QTableWidgetItem(name);
        item->setFont(shrunkFont(name, px, textWidth));
        item->setForeground(Qt::black);
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_table->setItem(row, 0, item);
        auto *check = new QLabel;
        check->setObjectName(QStringLiteral("check"));
        check->setAlignment(Qt::AlignCenter);
        const QImage &mark = model && model->selected ? m_imageyes : m_imageno;
        check->setPixmap(QPixmap::fromImage(mark.scaled(14, 14, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
        check->setProperty("checked", model && model->selected);
        check->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_table->setCellWidget(row, 1, check);
        m_table->setRowHeight(row, rowHeight);
    }
}

void ClassSelectView::didSelectRow(int row)
{
    if (row < 0 || row >= m_dataArray.size())
        return;
    for (int i = 0; i < m_dataArray.size(); ++i)
        if (m_dataArray.at(i))
            m_dataArray.at(i)->selected = (i == row);
    reloadData();
    const QSharedPointer<ClassModel> chosen = m_dataArray.at(row);
    if (ClassSelectedProtocol *d = delegate(); d && chosen)
        d->ChangeClassWithClassId(chosen->classId.text());
    dismissChooser();
}

void ClassSelectView::controlClick()
{
    // Without a remembered class the teacher must choose one; with no class
    // at all there is nothing to choose, so the chooser lets her go.
    if (!UserDefaults::standard().string(QStringLiteral("choseclassId")).isEmpty() || m_dataArray.isEmpty())
        dismissChooser();
}

void ClassSelectView::dismissChooser()
{
    hide();
    Q_EMIT closed();
    deleteLater();
}

void ClassSelectView::setDataArray(const ClassModelList &dataArray)
{
    m_dataArray = dataArray;
    reloadData();
}

ClassSelectedProtocol *ClassSelectView::delegate() const
{
    if (m_guarded && !m_guard)
        return nullptr;
    return m_delegate;
}

void ClassSelectView::setDelegate(ClassSelectedProtocol *delegate)
{
    m_delegate = delegate;
    m_guard = dynamic_cast<QObject *>(delegate);
    m_guarded = m_guard != nullptr;
}
