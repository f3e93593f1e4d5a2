/*
 * The class chooser panel. The constructor sizes the heading, sets up a two-column table (the name
 * column stretches, the check column is fixed) and fills it through reloadData. A click on a row
 * makes that model the only selected one, rebuilds the rows, passes its id to the delegate and
 * dismisses the panel. A click on the dimmed layer dismisses it only under controlClick's
 * condition. Dismissing hides the panel, emits closed and deletes it later.
 */
#include "app/ui/ClassSelectView.h"

#include "app/ui/ClassSelectedProtocol.h"
#include "core/ui/Common.h"
#include "platform/AppSettings.h"
#include "platform/UserDefaults.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

namespace {

constexpr int kCheckColumnWidth = 30;

bool isPad()
{
    return AppSettings::instance().isPad();
}

} // namespace

ClassSelectView::ClassSelectView(const QRect &frame, ClassSelectedProtocol *delegate, const ClassModelList &dataArray,
                                 QWidget *parent)
    : PopupPanelView(frame, QStringLiteral("rgba(0, 0, 0, 204)"), QStringLiteral("请选择班级"), parent),
      m_dataArray(dataArray)
{
    setDelegate(delegate);
    connect(dimmingControl(), &QPushButton::clicked, this, &ClassSelectView::controlClick);

    const QRectF cframe = this->cframe();
    const double headingHeight = rowHeight();
    heading()->setObjectName(QStringLiteral("heading"));
    heading()->setGeometry(QRectF(0, 0, cframe.width(), headingHeight).toRect());

    QTableWidget *table = this->table();
    table->setObjectName(QStringLiteral("ClassSelectTableView"));
    // The table sits 5 px in from each side of the panel, under a heading one row high.
    table->setGeometry(QRectF(5, headingHeight, cframe.width() - 10, cframe.height() - headingHeight).toRect());
    table->setColumnCount(2);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
    table->setColumnWidth(1, kCheckColumnWidth);
    connect(table, &QTableWidget::cellClicked, this, [this](int row, int) { didSelectRow(row); });

    reloadData();
}

ClassSelectView::~ClassSelectView() = default;

void ClassSelectView::reloadData()
{
    QTableWidget *table = this->table();
    table->clearContents();
    // Every row is rebuilt, cell widgets included, so a check mark always shows the models'
    // current selection.
    table->setRowCount(int(m_dataArray.size()));
    const int rowHeight = qRound(this->rowHeight());
    // The name gets the table's width minus the check column and 8 px. The base size, 22 px on a
    // pad and 15 px otherwise, goes to Common::fittingFont for that width.
    const int textWidth = table->width() - kCheckColumnWidth - 8;
    const int px = isPad() ? 22 : 15;
    for (int row = 0; row < m_dataArray.size(); ++row) {
        const QSharedPointer<ClassModel> &model = m_dataArray.at(row);
        // A null model gives a row with an empty name and no check.
        const QString name = model ? model->className.text() : QString();
        auto *item = new QTableWidgetItem(name);
        item->setFont(Common::fittingFont(name, px, textWidth));
        item->setForeground(Qt::black);
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        table->setItem(row, 0, item);
        table->setCellWidget(row, 1, checkMark(model && model->selected));
        table->setRowHeight(row, rowHeight);
    }
}

void ClassSelectView::didSelectRow(int row)
{
    // A row out of range leaves both the selection and the panel as they are.
    if (row < 0 || row >= m_dataArray.size())
        return;
    // The models are shared pointers, so the exclusive selection is also seen by anyone else
    // holding this list.
    for (int i = 0; i < m_dataArray.size(); ++i)
        if (m_dataArray.at(i))
            m_dataArray.at(i)->selected = (i == row);
    reloadData();
    const QSharedPointer<ClassModel> chosen = m_dataArray.at(row);
    // A delegate that is gone, or a null model, skips the call, but the panel still closes.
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
    // Deferred deletion keeps the object alive until the click handler that got here has returned.
    deleteLater();
}

void ClassSelectView::setDataArray(const ClassModelList &dataArray)
{
    m_dataArray = dataArray;
    // A new list is shown at once, with its own selection flags.
    reloadData();
}

ClassSelectedProtocol *ClassSelectView::delegate() const
{
    return m_delegate.get();
}

void ClassSelectView::setDelegate(ClassSelectedProtocol *delegate)
{
    m_delegate.set(delegate);
}
