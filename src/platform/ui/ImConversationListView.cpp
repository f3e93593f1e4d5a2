/*
 * Shows the conversation list: an ImTableView over an ImConversationListModel, drawn by
 * ImConversationCell, with a "暂无会话" label over the top half while the model has no rows. The
 * widgets are made in viewDidLoad, so the handlers that can run earlier check for them. The model
 * reloads each time the view is about to appear. A click passes the row's conversation, title and
 * row number to onSelectedTableRow.
 */
#include "ImConversationListView.h"

#include "platform/im/ImConversationListModel.h"
#include "platform/im/ImPortraitCache.h"
#include "platform/ui/ImConversationCell.h"
#include "platform/ui/InputGate.h"
#include "platform/ui/ImTableView.h"

#include <QLabel>

ImConversationListView::ImConversationListView(QWidget *parent)
    : BaseViewController(parent), m_model(new ImConversationListModel(this))
{}

ImConversationListView::~ImConversationListView() = default;

void ImConversationListView::setDisplayConversationTypes(const QList<int> &types)
{
    m_model->setDisplayConversationTypes(types);
    // Before viewDidLoad there is no label, and updateEmptyView does nothing.
    updateEmptyView();
}

QList<int> ImConversationListView::displayConversationTypes() const
{
    return m_model->displayConversationTypes();
}

void ImConversationListView::viewDidLoad()
{
    paintBackground(this, QColor(240, 240, 240));

    m_table = new ImTableView(this);
    m_table->setObjectName(QStringLiteral("conversationListTableView"));
    m_table->setModel(m_model);
    m_table->setItemDelegate(new ImConversationCell(m_table));
    // A message, a read mark or the chat service re-orders the list by
    // itself: the rows keep their places under her finger.
    m_model->setMoveGate(
        [table = m_table](std::function<void()> change) { InputGate::whenStill(table, table, std::move(change)); });
    m_table->setGeometry(rect());
    connect(m_table, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (!index.isValid())
            return;
        const int row = index.row();
        onSelectedTableRow(m_model->conversation(row), m_model->title(row), row);
    });
    // The viewport is the connection's context, so the connection goes away with the table. Any
    // ready portrait repaints all visible rows.
    connect(&ImPortraitCache::shared(), &ImPortraitCache::portraitReady, m_table->viewport(),
            [this] { m_table->viewport()->update(); });

    m_empty = new QLabel(QStringLiteral("暂无会话"), this);
    m_empty->setObjectName(QStringLiteral("emptyConversationView"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(QStringLiteral("QLabel { color: #a0a0a0; background: transparent; }"));
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Covers only the top half, so the text sits above the view's centre.
    m_empty->setGeometry(0, 0, width(), height() / 2);
    // Emptiness is checked again on a reset and on inserted rows.
    connect(m_model, &QAbstractItemModel::modelReset, this, &ImConversationListView::updateEmptyView);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &ImConversationListView::updateEmptyView);
    updateEmptyView();
}

void ImConversationListView::viewWillAppear(bool)
{
    // Reloads on every appearance, not just the first.
    m_model->reload();
}

void ImConversationListView::viewWillDisappear(bool)
{
    // Clears the selection so the chosen row is not highlighted on return. The check covers a call
    // before viewDidLoad.
    if (m_table)
        m_table->clearSelection();
}

void ImConversationListView::updateEmptyView()
{
    if (m_empty)
        m_empty->setVisible(m_model->rowCount() == 0);
}

void ImConversationListView::resizeEvent(QResizeEvent *event)
{
    BaseViewController::resizeEvent(event);
    // Both checks cover resizes that come before viewDidLoad.
    if (m_table)
        m_table->setGeometry(rect());
    if (m_empty)
        m_empty->setGeometry(0, 0, width(), height() / 2);
}
