/*
 * Drives the library search screen. viewDidLoad builds a search panel and a scrolling column that
 * holds the history chips, the hot-topics header and, once the server answers, one button row per
 * hot topic. Each way to search ends in DoSearch: the panel button reading "搜索", the return key
 * with text, or a hot-topic row. DoSearch stores the key in the history and pushes a results
 * screen for it. The panel button's text doubles as its mode, switched between "取消" and "搜索" by
 * typing, clearing, chip taps and reappearing. The keyboard's covered height is kept in
 * m_keyboardCover so that listFrame can end the list above it.
 */
#include "library/ui/SearchViewController.h"

#include "core/Helper.h"
#include "core/ui/Common.h"
#include "library/LibraryApi.h"
#include "library/SearchHistory.h"
#include "library/ui/LibraryImages.h"
#include "library/ui/SearchBarPanel.h"
#include "library/ui/SearchHistoryView.h"
#include "library/ui/SearchResultViewController.h"
#include "platform/AppSettings.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"

#include <QEvent>
#include <algorithm>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

SearchViewController::SearchViewController(QWidget *parent) : BaseViewController(parent)
{}

SearchViewController::~SearchViewController()
{
    // m_panel is a QPointer, so the panel is only removed if it still exists.
    if (m_panel)
        m_panel->remove();
}

QLineEdit *SearchViewController::SearchText() const
{
    // Null before viewDidLoad makes the panel, or once the panel is gone.
    return m_panel ? m_panel->SearchText() : nullptr;
}

QLabel *SearchViewController::DoBtnText() const
{
    return m_panel ? m_panel->DoBtnText() : nullptr;
}

void SearchViewController::viewDidLoad()
{
    LibraryImages::registerImages();
    paintBackground(this);
    const bool pad = AppSettings::instance().isPad();

    Common::SetBackButton(this, &SearchViewController::BackToPre);

    m_panel = new SearchBarPanel(this, 15, 15, pad);
    QLineEdit *field = m_panel->SearchText();
    connect(m_panel->DoBtn(), &QPushButton::clicked, this, &SearchViewController::DoBtn);
    // Typing turns the button into a search button; clearing the field turns it back to cancel and
    // drops the keyboard.
    connect(field, &QLineEdit::textEdited, this, [this] { m_panel->DoBtnText()->setText(QStringLiteral("搜索")); });
    connect(m_panel, &SearchBarPanel::cleared, this, [this] {
        m_panel->DoBtnText()->setText(QStringLiteral("取消"));
        Keyboard::shared().endEditing();
    });
    // Return on an empty field only hides the keyboard, so an empty key is never searched or
    // stored this way.
    connect(field, &QLineEdit::returnPressed, this, [this, field] {
        if (field->text().isEmpty())
            Keyboard::shared().endEditing();
        else
            DoSearch();
    });

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("HotListTable"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // m_content has no parent until setWidget hands it to the scroll area, which then owns it.
    m_content = new QWidget;
    paintBackground(m_content);
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_history = new SearchHistoryView(m_content);
    connect(m_history, &SearchHistoryView::trashTapped, this, &SearchViewController::TrashHistory);
    connect(m_history, &SearchHistoryView::chipTapped, this, [this](const QString &key) {
        m_panel->SearchText()->setText(key);
        m_panel->DoBtnText()->setText(QStringLiteral("搜索"));
    });
    m_hotHeader = new QLabel(QStringLiteral("  热门搜索"), m_content);
    m_hotHeader->setObjectName(QStringLiteral("HotLab"));
    QFont headerFont(QStringLiteral("Times New Roman"));
    headerFont.setPointSize(pad ? 22 : 15);
    m_hotHeader->setFont(headerFont);
    m_hotHeader->setStyleSheet(QStringLiteral("QLabel { color: rgb(254,116,114); background: white; }"));
    m_column->addWidget(m_history);
    m_column->addWidget(m_hotHeader);
    // The stretch must stay last: reloadHot inserts each hot row just before it, so the rows
    // follow the header and the column stays packed at the top.
    m_column->addStretch(1);
    m_scroll->setWidget(m_content);
    // Sized through listFrame, so it starts with whatever keyboard cover is known, which is zero
    // at first.
    m_scroll->setGeometry(listFrame());

    Keyboard &keyboard = Keyboard::shared();
    connect(&keyboard, &Keyboard::keyboardWillShow, this, [this](const QRect &frame, int) { keyboardWillShow(frame); });
    connect(&keyboard, &Keyboard::keyboardWillHide, this, [this] { keyboardWillHide(); });
    installEventFilter(this);
    // Double clicks on the list reach the viewport rather than this widget, so the viewport is
    // filtered as well.
    m_scroll->viewport()->installEventFilter(this);

    // Hot topics are asked for last, once m_column and m_hotHeader exist, since the answer builds
    // rows into them.
    InitHotData();
}

// A screen pushed or presented over this one (a player, a page) takes the
// panel away with it; coming back brings it again.
void SearchViewController::viewWillDisappear(bool animated)
{
    BaseViewController::viewWillDisappear(animated);
    if (m_panel)
        m_panel->update();
}

void SearchViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // Coming back from the results starts a fresh search: an empty field, the cancel label, and
    // the panel wanted again after EnterSearchResultView marked it unwanted.
    if (m_panel) {
        m_panel->SearchText()->clear();
        m_panel->DoBtnText()->setText(QStringLiteral("取消"));
        m_panel->setWanted(true);
    }
    RefreshHistory();
}

void SearchViewController::resizeEvent(QResizeEvent *event)
{
    BaseViewController::resizeEvent(event);
    // m_scroll is null before viewDidLoad; after it, the history chips are laid out again for the
    // new width.
    if (m_scroll)
        RefreshHistory();
}

bool SearchViewController::eventFilter(QObject *, QEvent *event)
{
    // A double tap anywhere on the screen ends editing.
    if (event->type() == QEvent::MouseButtonDblClick)
        Keyboard::shared().endEditing();
    // Returning false lets every event, the double click included, go on to its target.
    return false;
}

// The keyboard covers the bottom of the screen; the list ends above it, so
// the history and every hot topic stay in reach under the search field
// (lifting the whole screen would put the top of the list under the field).
void SearchViewController::keyboardWillShow(const QRect &frame)
{
    // Only reacts while this screen shows and its own field has focus, so a keyboard raised for
    // another widget does not shorten this list.
    if (!isOnScreen() || !m_panel || !m_panel->SearchText()->hasFocus() || !window())
        return;
    // Example: in a view 800 high whose keyboard top maps to y=500, the cover is 300 and listFrame
    // is 500 high; a keyboard top above the view clamps the cover to 800, one below it to 0.
    const int top = mapFrom(window(), frame.topLeft()).y();
    m_keyboardCover = std::clamp(height() - top, 0, height());
    if (m_scroll)
        m_scroll->setGeometry(listFrame());
}

void SearchViewController::keyboardWillHide()
{
    m_keyboardCover = 0;
    if (m_scroll)
        m_scroll->setGeometry(listFrame());
}

QRect SearchViewController::listFrame() const
{
    return QRect(0, 0, width(), height() - m_keyboardCover);
}

void SearchViewController::InitHotData()
{
    // The answer may arrive after the screen is gone; the QPointer turns the callback into a no-op
    // then.
    QPointer<SearchViewController> self(this);
    LibraryApi::send(LibraryApi::getHottestLibrarySearchTopics(Helper::shareHelper().tokenId), this,
                     [self](const QJsonObject &answer) {
                         if (!self)
                             return;
                         // A missing topicList gives an empty array, which reloadHot turns into no
                         // rows.
                         self->m_hot = topicsFromJson(answer.value(QStringLiteral("topicList")).toArray());
                         self->reloadHot();
                     },
                     {ReplyHandler::Wording::Landing, {}, {}});
}

void SearchViewController::reloadHot()
{
    // Rows from an earlier answer are deleted first, so a second answer never doubles them.
    qDeleteAll(m_hotRows);
    m_hotRows.clear();
    const qreal W = width();
    const bool pad = AppSettings::instance().isPad();
    // The header and each row are 0.133 of the view width high: a width of 375 gives 49.875,
    // rounded to 50.
    m_hotHeader->setFixedHeight(qRound(0.133 * W));
    for (int i = 0; i < m_hot.size(); ++i) {
        const QString topic = m_hot.at(i)->topicName.text();
        auto *row = new QPushButton(m_content);
        row->setObjectName(QStringLiteral("hotRow"));
        // Rows are numbered from 1, so the first topic reads "1 " followed by its name.
        row->setText(Common::buttonTitle(QStringLiteral("%1 %2").arg(i + 1).arg(topic)));
        row->setFocusPolicy(Qt::NoFocus);
        row->setFixedHeight(qRound(0.133 * W));
        QFont font = row->font();
        font.setPointSize(pad ? 23 : 14);
        row->setFont(font);
        row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding-left: 15px; background: white; "
                                          "border: none; border-bottom: 1px solid rgb(224,224,224); }"));
        auto *chevron = new QLabel(QStringLiteral("›"), row);
        chevron->setStyleSheet(QStringLiteral("QLabel { color: rgb(199,199,204); font-size: 22px; }"));
        // Placed from the width at build time, 30 px in from the right edge and 20 wide; it
        // ignores the mouse so taps on it reach the row.
        chevron->setGeometry(int(W) - 30, 0, 20, row->height());
        chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(row, &QPushButton::clicked, this, [this, topic] {
            m_panel->SearchText()->setText(topic);
            DoSearch();
        });
        // Inserting at count() - 1 puts the row just before the stretch, so rows keep topic order
        // under the header.
        m_column->insertWidget(m_column->count() - 1, row);
        m_hotRows.append(row);
    }
}

void SearchViewController::RefreshHistory()
{
    // The history is read back from storage each time, so m_historyKeys matches what is stored.
    m_historyKeys = SearchHistory::read(UserDefaults::standard());
    if (m_history)
        m_history->setKeys(m_historyKeys, width());
    if (m_scroll)
        m_scroll->setGeometry(listFrame());
}

void SearchViewController::AddHistoryMode(const QString &key)
{
    if (key.isEmpty())
        return;
    // The new list is built from m_historyKeys by SearchHistory::added and written whole, then
    // read back.
    SearchHistory::write(UserDefaults::standard(), SearchHistory::added(m_historyKeys, key));
    RefreshHistory();
}

void SearchViewController::TrashHistory()
{
    SearchHistory::clear(UserDefaults::standard());
    RefreshHistory();
}

void SearchViewController::DoBtn()
{
    // Any other label leaves the button without effect.
    const QString label = m_panel->DoBtnText()->text();
    if (label == QStringLiteral("取消"))
        BackToPre();
    else if (label == QStringLiteral("搜索"))
        DoSearch();
}

void SearchViewController::DoSearch()
{
    m_panel->DoBtnText()->setText(QStringLiteral("搜索"));
    // The key is read and stored before the keyboard closes, and EnterSearchResultView reads
    // m_context, so it must be set first.
    m_context = m_panel->SearchText()->text();
    AddHistoryMode(m_context);
    Keyboard::shared().endEditing();
    EnterSearchResultView();
}

void SearchViewController::EnterSearchResultView()
{
    // The panel is marked unwanted before the push; viewWillAppear marks it wanted again on
    // return.
    m_panel->setWanted(false);
    auto *results = new SearchResultViewController;
    results->InitSearchKey(m_context);
    // Without a navigation controller nothing is pushed.
    if (NavigationController *nav = navigationController())
        nav->pushViewController(results, true);
}

void SearchViewController::BackToPre()
{
    NavigationController *nav = navigationController();
    if (nav)
        nav->popViewController(true);
    // The panel is removed whether or not there was a navigation controller to pop.
    if (m_panel)
        m_panel->remove();
}
