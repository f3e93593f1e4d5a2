#include "administration/ui/ManageClassView.h"

#include "administration/ui/MCTableViewCell.h"
#include "administration/ui/ManageClassDelegate.h"
#include "core/ModifyMode.h"
#include "core/ui/Common.h"
#include "platform/AppSettings.h"
#include "platform/UserDefaults.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainterPath>
#include <QPushButton>
#include <QTableWidget>

static void registerViewImagesForDropDown()
{
    Q_INIT_RESOURCE(view_images);
}

ManageClassView::ManageClassView(const QRect &frame, ManageClassDelegate *delegate, const ClassModelList &dataArray,
                                 QWidget *parent)
    : QWidget(parent), shareModify(&ModifyMode::shareModify()), m_control(new QPushButton(this)),
      m_panel(new QWidget(this)), m_table(new QTableWidget(m_panel)), m_rows(dataArray)
{
    registerViewImagesForDropDown();
    setDelegate(delegate);
    const bool pad = AppSettings::instance().isPad();
    setGeometry(0, 0, frame.width(), frame.height());
    const double W = frame.width(), H = frame.height();

    m_control->setObjectName(QStringLiteral("dimmingControl"));
    m_control->setGeometry(0, 0, frame.width(), frame.height());
    m_control->setFocusPolicy(Qt::NoFocus);
    m_control->setStyleSheet(QStringLiteral("QPushButton { border: none; background: rgba(128, 128, 128, 204); }"));
    connect(m_control, &QPushButton::clicked, this, &ManageClassView::removeSelf);

    m_cframe = QRectF(0.1 * W, 0.19 * H, 0.82 * W, 0.6 * H);
    m_panel->setObjectName(QStringLiteral("panel"));
    m_panel->setGeometry(m_cframe.toRect());
    m_panel->setAttribute(Qt::WA_NoMousePropagation);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, m_panel->width(), m_panel->height()), 15, 15);
    m_panel->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    auto *background = new QLabel(m_panel);
    background->setGeometry(0, 0, m_panel->width(), m_panel->height());
    background->setScaledContents(true);
    background->setPixmap(Common::pixmapNamed(QStringLiteral("Bg_pop.png")));
    background->lower(); // under the heading and the table

    const double headHeight = 0.12 * m_cframe.height();
    auto *title = new QLabel(QStringLiteral("选择班级"), m_panel);
    title->setObjectName(QStringLiteral("title"));
    title->setGeometry(QRectF(0, 5, m_cframe.width(), headHeight).toRect());
    QFont titleFont;
    titleFont.setPixelSize(pad ? 24 : 18);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("QLabel { color: white; background: transparent; border-radius: 10px; }"));

    m_table->setObjectName(QStringLiteral("MClassTableView"));
    m_table->setGeometry(QRectF(5, headHeight, m_cframe.width() - 10, m_cframe.height() - 10).toRect());
    m_table->setColumnCount(1);
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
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
    reloadData();
}

ManageClassView::~ManageClassView() = default;

void ManageClassView::show(bool shown)
{
    m_show = shown;
    m_rows.clear();
    for (const QVariantMap &dic : std::as_const(shareModify->classListDic))
        m_rows.append(ClassModel::fromDictionary(dic));
    reloadData();
}

void ManageClassView::reloadData()
{
    m_table->clearContents();
    m_table->setRowCount(int(m_rows.size()));
    const double rowHeight = this->rowHeight();
    for (int row = 0; row < m_rows.size(); ++row) {
        auto *cell = new MCTableViewCell(QRectF(0, 0, 0.8 * width(), rowHeight), row, this);
        cell->setTag(row);
        const QSharedPointer<ClassModel> &model = m_rows.at(row);
        cell->textLabel()->setText(model ? model->className.text() : QString());
        m_table->setCellWidget(row, 0, cell);
        m_table->setRowHeight(row, qRound(rowHeight));
    }
}

void ManageClassView::removeSelf()
{
    // A teacher who has never chosen a class must pick one here, unless
    // there is none to pick.
    if (UserDefaults::standard().string(QStringLiteral("choseclassId")).isEmpty() && !m_rows.isEmpty())
        return;
    m_show = false;
    hide();
}

void ManageClassView::didSelectRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    const QSharedPointer<ClassModel> model = m_rows.at(row);
    if (ManageClassDelegate *d = delegate(); d && model)
        d->ChangeClassWithClassId(model->classId.text());
    removeSelf();
}

void ManageClassView::ManageClass(QPushButton *sender)
{
    const int row = sender ? sender->property("tag").toInt() : -1;
    if (row < 0 || row >= m_rows.size())
        return;
    const QSharedPointer<ClassModel> model = m_rows.at(row);
    if (ManageClassDelegate *d = delegate(); d && model)
        d->ManageClass(model);
    removeSelf();
}

ManageClassDelegate *ManageClassView::delegate() const
{
    if (m_guarded && !m_guard)
        return nullptr;
    return m_delegate;
}

void ManageClassView::setDelegate(ManageClassDelegate *delegate)
{
    m_delegate = delegate;
    m_guard = dynamic_cast<QObject *>(delegate);
    m_guarded = m_guard != nullptr;
}
