#include "communication/ui/WXViewController.h"

#include "communication/ui/ClassCircleTableViewCell.h"
#include "communication/ui/WFActionSheet.h"
#include "communication/ui/WFPopView.h"
#include "communication/ui/YMButton.h"
#include "communication/ui/YMReplyInputView.h"
#include "communication/ui/YMShowImageView.h"
#include "communication/ui/ReleaseNewTitleViewController.h"
#include "core/ApiUrl.h"
#include "core/Helper.h"
#include "core/JsonValue.h"
#include "core/Reply.h"
#include "core/ReplyHandler.h"
#include "core/ui/Common.h"
#include "core/ui/TitleButtonView.h"
#include "platform/AppSettings.h"
#include "platform/Dispatch.h"
#include "platform/Lifetime.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/InputFocus.h"
#include "platform/ui/InputGate.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "session/ModifyMode.h"

#include <QGraphicsOpacityEffect>
#include <algorithm>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <memory>

Q_LOGGING_CATEGORY(lcCircle, "tc.communication.circle")

WXViewController::WXViewController(QWidget *parent) : BaseViewController(parent)
{}

WXViewController::~WXViewController() = default;

const QString &WXViewController::cellIdentifier()
{
    static const QString identifier = QStringLiteral("ILTableViewCell");
    return identifier;
}

void WXViewController::viewDidLoad()
{
    shareModify = &ModifyMode::shareModify();
    shareHelp = &Helper::shareHelper();
    navigationItem()->setTitle(QStringLiteral("班级圈"));

    const NavigationController *nav = navigationController();
    const int barWidth = nav ? nav->navigationBar()->width() : width();
    m_titleView = new TitleButtonView(QRect(0, 0, barWidth / 2, NavigationBar::barHeight()), this);
    m_titleView->Title(QStringLiteral("班级圈(%1)").arg(m_feed.classify));
    navigationItem()->setTitleView(m_titleView);

    Common::SetBackButton(this, &WXViewController::BackToMainPage);
    QPushButton *add = Common::GetButtonWithPic(QStringLiteral("NavBtn_new.png"));
    add->setObjectName(QStringLiteral("addButton"));
    connect(add, &QPushButton::clicked, this, &WXViewController::AddMessageView);
    navigationItem()->setRightBarButton(add);

    paintBackground(this);

    // The view starts below the navigation bar, so the list needs no top offset.
    m_table = new ReusableTableView(this);
    m_table->setObjectName(QStringLiteral("CCMainTable"));
    m_table->setGeometry(0, 0, width(), height());
    m_table->setDataSource(this);
    m_header = new RefreshControl(m_table, RefreshControl::Edge::Top);
    m_header->setDelegate(this);
    m_footer = new RefreshControl(m_table, RefreshControl::Edge::Bottom);
    m_footer->setDelegate(this);
    connect(m_table->verticalScrollBar(), &QScrollBar::valueChanged, this, &WXViewController::scrollViewDidScroll);
}

void WXViewController::resizeEvent(QResizeEvent *event)
{
    BaseViewController::resizeEvent(event);
    if (m_table)
        m_table->setGeometry(0, 0, width(), height());
    // The picture browser and its backdrop cover the whole screen while up.
    if (m_imageBackdrop)
        m_imageBackdrop->setGeometry(rect());
    if (m_imageView)
        m_imageView->setGeometry(rect());
}

void WXViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    PullDown();
}

void WXViewController::viewWillDisappear(bool animated)
{
    BaseViewController::viewWillDisappear(animated);
    ProgressHUD::dismiss();
}

void WXViewController::endCommentTyping()
{
    if (m_replyView)
        m_replyView->resignFirstResponder();
}

void WXViewController::showview()
{
    // The title opens the chooser and, tapped again, closes it.
    if (m_typeChooser && !m_typeChooser->isClosing()) {
        m_typeChooser->removeSelf();
        return;
    }
    // The chooser opens over no keyboard (its lower rows would lie under it).
    endCommentTyping();
    auto *chooser = new MessageTypeView(rect(), this, ClassCircleFeed::typeLabels(), this);
    chooser->show();
    chooser->raise();
    m_typeChooser = chooser;
}

void WXViewController::ChoseMessageType(const QString &type)
{
    m_feed.chooseType(type);
    m_titleView->Title(QStringLiteral("班级圈(%1)").arg(m_feed.classify));
    PullDown();
}

void WXViewController::AddMessageView()
{
    // The keys go to the composer's fields, never to the comment left behind.
    endCommentTyping();
    if (NavigationController *nav = navigationController())
        nav->pushViewController(new ReleaseNewTitleViewController, true);
}

void WXViewController::BackToMainPage()
{
    if (NavigationController *nav = navigationController())
        nav->popToRootViewController(true);
}

void WXViewController::PullDown()
{
    RequestClassCircleDataWithPage(m_feed.pullDown());
}

void WXViewController::PullUp()
{
    // Pages join one at a time, in the server's order: while a page is still
    // on its way the pull only ends.
    if (const auto request = m_feed.pullUp())
        RequestClassCircleDataWithPage(*request);
    else
        QMetaObject::invokeMethod(m_footer, &RefreshControl::endRefreshing, Qt::QueuedConnection);
}

void WXViewController::refreshViewBeginRefreshing(RefreshControl *control)
{
    if (control == m_header)
        PullDown();
    else if (control == m_footer)
        PullUp();
}

void WXViewController::refreshViewEndRefreshing(RefreshControl *)
{
    m_table->reloadData();
}

void WXViewController::RequestClassCircleDataWithPage(const ClassCircleFeed::Request &request)
{
    const QUrl url = ApiUrl::action(QStringLiteral("Common"), QStringLiteral("refreshClassSnsMessage"))
                         .text(QStringLiteral("classId"), shareModify->selectedClassId)
                         .text(QStringLiteral("messageType"), request.messageType)
                         .text(QStringLiteral("pageIndex"), request.page)
                         .text(QStringLiteral("existMessageIdList"), request.existPage)
                         .url();
    // The operation keeps this screen alive until it has answered.
    RequestOperation::get(url)
        ->setOwner(this)
        ->onSuccess([this, request](RequestOperation *op, const QByteArray &body) {
            handleAnswer(request, body, op->contentType());
        })
        ->onFailure([this, request](RequestOperation *, const RequestError &error) {
            ReplyHandler::showTransportFailure(error);
            m_feed.failed(request);
            endRefreshing(request);
        })
        ->start();
}

namespace {

// Answers are read into posts here, one after the other: a page of
// thousands of posts takes tens of milliseconds to read.
WorkQueue &answerQueue()
{
    static WorkQueue queue(1);
    return queue;
}

} // namespace

void WXViewController::handleAnswer(const ClassCircleFeed::Request &request, const QByteArray &body,
                                    const QByteArray &contentType)
{
    // An answer without a body only ends the refreshing.
    if (body.isEmpty()) {
        m_feed.failed(request);
        endRefreshing(request);
        return;
    }
    // An answer a later reload has overtaken is not worth reading.
    if (request.generation != m_feed.generation()) {
        applyPage(request, {});
        return;
    }
    // Read off the main thread, applied back here; the screen stays until
    // then, as it does for the request.
    Lifetime::hold(this);
    const QPointer<WXViewController> self(this);
    const QString userName = shareHelp->userName.text();
    const QString sentToken = ReplyHandler::AnswerScope::current();
    answerQueue().async([self, request, body, contentType, userName, sentToken] {
        const auto page = std::make_shared<const ClassCircleFeed::Page>(
            ClassCircleFeed::read(Reply::textJson(body, contentType), userName));
        Dispatch::onMain([self, request, page, sentToken] {
            if (!self)
                return;
            const ReplyHandler::AnswerScope answering(sentToken);
            self->applyPage(request, *page);
            Lifetime::release(self);
        });
    });
}

void WXViewController::applyPage(const ClassCircleFeed::Request &request, const ClassCircleFeed::Page &page)
{
    const ClassCircleFeed::Result result = m_feed.apply(request, page);
    if (result.stale)
        qCInfo(lcCircle) << "dropped a class-circle page asked for before the last reload";
    if (result.signedInElsewhere)
        ReplyHandler::showSignedInElsewhere();
    if (!result.rowsChanged || onlyAddsRowsBelow()) {
        // Posts that join below those laid out move none of them.
        if (result.rowsChanged)
            showLoadedPosts();
        endRefreshing(request);
        return;
    }
    // Other posts come to lie where hers were (a new post on top, a post
    // gone, an unfolded text folded again): the rows she sees, and those her
    // taps reach, stay as they are until her finger is off the list.
    m_table->whenStill(this, [this, request] {
        showLoadedPosts();
        endRefreshing(request);
        keepPopOverWithItsPost();
    });
}

bool WXViewController::onlyAddsRowsBelow() const
{
    const WFMessageBodyList &loaded = m_feed.contentDataSource;
    if (loaded.size() < m_rowPosts.size() || !std::equal(m_rowPosts.cbegin(), m_rowPosts.cend(), loaded.cbegin()))
        return false;
    // Every row is folded again when a page arrives.
    return std::all_of(m_tableDataSource.cbegin(), m_tableDataSource.cend(),
                       [](const QSharedPointer<YMTextData> &row) { return row->foldOrNot; });
}

void WXViewController::showLoadedPosts()
{
    m_rowPosts = m_feed.contentDataSource;
    loadTextData();
}

void WXViewController::keepPopOverWithItsPost()
{
    if (!m_operationView || !m_operationView->shouldShowed())
        return;
    // It stays beside the comment button of the post it was opened for,
    // wherever the new layout puts that post; a post out of view or gone
    // closes it, as a scroll does.
    const int row = ClassCirclePostActions::rowOf(m_tableDataSource, m_popTarget);
    const auto *cell = qobject_cast<ClassCircleTableViewCell *>(m_table->cellForRow(row));
    const QWidget *button = cell ? cell->replyBtn() : nullptr;
    const QRect r = button ? QRect(button->mapTo(m_table->viewport(), QPoint(0, 0)), button->size()) : QRect();
    if (!button || !m_table->viewport()->rect().contains(r)) {
        m_operationView->dismiss();
        return;
    }
    m_selectedIndexPath = row;
    m_operationView->followTarget(r);
}

void WXViewController::endRefreshing(const ClassCircleFeed::Request &request)
{
    if (request.page != QLatin1String("0"))
        m_footer->endRefreshing();
    else if (request.generation == m_feed.generation()) // a late page 0 leaves the header to the newer one
        m_header->endRefreshing();
}

void WXViewController::loadTextData()
{
    // Posts already laid out keep their rows, folded again; the new ones are
    // laid out a slice per turn of the event loop, so that a long page never
    // holds the screen.
    const bool refolds = !std::all_of(m_tableDataSource.cbegin(), m_tableDataSource.cend(),
                                      [](const QSharedPointer<YMTextData> &row) { return row->foldOrNot; });
    ClassCircleFeed::foldAll(m_tableDataSource);
    buildRowSlice(false, refolds);
}

void WXViewController::buildRowSlice(bool more, bool relayOut)
{
    constexpr int kSliceMs = 16;
    // The first slice of an answer is short, so that its first rows show at
    // once: 12 rows fill more than a screen (a row is at least 120 points
    // tall on a phone, 160 on a pad).
    constexpr int kFirstRows = 12;
    const YMTextDataList previous = m_tableDataSource;
    m_tableDataSource =
        more ? ClassCircleFeed::buildRows(m_rowPosts, float(width()), previous, QDeadlineTimer(kSliceMs))
             : ClassCircleFeed::buildRows(m_rowPosts, float(width()), previous, QDeadlineTimer(0), kFirstRows);
    // Rows only added after those on screen (a later slice, the next page)
    // leave those as they are, row widgets and all; anything else (a new
    // page 0, a row folded again, another width) shows every row afresh.
    const bool appended = !relayOut && m_table->numberOfRows() == previous.size() &&
                          m_tableDataSource.size() >= previous.size() &&
                          std::equal(previous.cbegin(), previous.cend(), m_tableDataSource.cbegin());
    if (appended)
        m_table->appendRows();
    else
        m_table->reloadData();
    if (m_tableDataSource.size() < m_rowPosts.size() && !m_rowSliceDue) {
        m_rowSliceDue = true;
        QTimer::singleShot(0, this, [this] {
            m_rowSliceDue = false;
            buildRowSlice(true);
        });
    }
}

int WXViewController::numberOfRows(ReusableTableView *)
{
    return int(m_tableDataSource.size());
}

QString WXViewController::keyForRow(ReusableTableView *, int row)
{
    const QSharedPointer<WFMessageBody> post = m_tableDataSource.at(row)->messageBody();
    if (!post)
        return {};
    // A post the server sent without an id is this record alone.
    return post->messageId.isEmpty() ? QStringLiteral("@%1").arg(quintptr(post.get()), 0, 16) : post->messageId;
}

double WXViewController::heightForRow(ReusableTableView *, int row)
{
    return ClassCircleFeed::rowHeight(*m_tableDataSource.at(row), AppSettings::instance().isPad());
}

QWidget *WXViewController::cellForRow(ReusableTableView *table, int row)
{
    const bool pad = AppSettings::instance().isPad();
    auto *cell = qobject_cast<ClassCircleTableViewCell *>(table->dequeueReusableCell(cellIdentifier()));
    if (!cell) {
        cell = pad ? ClassCircleTableViewCell::initForPad(cellIdentifier())
                   : new ClassCircleTableViewCell(cellIdentifier());
        ReusableTableView::setReuseIdentifier(cell, cellIdentifier());
        ++m_cellsMade;
    }
    cell->setDelegate(this);
    if (pad)
        cell->setYMForPadViewWith(m_tableDataSource.at(row), row);
    else
        cell->setYMViewWith(m_tableDataSource.at(row), row);
    return cell;
}

void WXViewController::changeFoldState(const QSharedPointer<YMTextData> &data, int row)
{
    if (row < 0 || row >= m_tableDataSource.size())
        return;
    m_tableDataSource[row] = data;
    m_table->reloadData();
}

namespace {

const QString kDeletePostTitle = QStringLiteral("删除主题?");
const QString kDeleteCommentTitle = QStringLiteral("删除评论？");
constexpr int kFadeOutMs = 500;

} // namespace

YMReplyInputView *WXViewController::replyView() const
{
    return m_replyView;
}

YMShowImageView *WXViewController::imageView() const
{
    return m_imageView;
}

void WXViewController::sendAction(const QUrl &url, const std::function<void()> &undo,
                                  const std::function<void(const QJsonValue &)> &done)
{
    // The row has changed already; the answer confirms the change, or the
    // row goes back to what the server holds and she is told.
    RequestOperation::get(url)
        ->setOwner(this)
        ->onSuccess(
            [this, undo, done](RequestOperation *op, const QByteArray &body) {
                const auto answer = Reply::textJson(body, op->contentType());
                qCDebug(lcCircle).noquote()
                    << "class-circle action answered"
                    << (answer ? QString::fromUtf8(
                                     QJsonDocument::fromVariant(answer->toVariant()).toJson(QJsonDocument::Compact))
                               : QStringLiteral("(no JSON)"));
                const ReplyHandler::Outcome outcome = ReplyHandler::checkText0(answer);
                if (outcome == ReplyHandler::Outcome::Success) {
                    if (done)
                        done(*answer);
                    return;
                }
                qCWarning(lcCircle) << "the server refused a class-circle action";
                if (undo)
                    undo();
                m_table->reloadData();
                // "10005" has shown the signed-in-elsewhere alert.
                if (outcome != ReplyHandler::Outcome::SignedInElsewhere)
                    ReplyHandler::showFailureAlert(QStringLiteral("请求"));
            })
        ->onFailure([](RequestOperation *, const RequestError &) {
            qCWarning(lcCircle) << "请求失败";
            AlertView::showMessage(QStringLiteral("请求"), QStringLiteral("请求失败了"), QStringLiteral("OK"));
        })
        ->start();
}

WFPopView *WXViewController::operationView()
{
    if (!m_operationView) {
        m_operationView = WFPopView::initailzerWFOperationView(m_table->viewport());
        QPointer<WXViewController> self(this);
        m_operationView->setDidSelectedOperationCompletion([self](int tag) {
            if (!self)
                return;
            if (tag == 0)
                self->replyMessage();
            else if (tag == 1)
                self->addLike();
        });
    }
    return m_operationView;
}

void WXViewController::replyAction(YMButton *sender)
{
    if (!sender)
        return;
    WFPopView *pop = operationView();
    // A tap on any row's button while the pop-over is open only closes it.
    if (pop->shouldShowed()) {
        pop->dismiss();
        return;
    }
    const int row = sender->appendIndexPath();
    if (row < 0 || row >= m_tableDataSource.size())
        return;
    m_selectedIndexPath = row;
    m_popTarget = CirclePostRef::to(m_tableDataSource.at(row)->messageBody());
    const QRect r(sender->mapTo(m_table->viewport(), QPoint(0, 0)), sender->size());
    pop->showAtView(m_table->viewport(), r, m_tableDataSource.at(row)->hasFavour);
}

void WXViewController::scrollViewDidScroll()
{
    if (m_operationView)
        m_operationView->dismiss();
}

void WXViewController::addLike()
{
    const int row = ClassCirclePostActions::rowOf(m_tableDataSource, m_popTarget);
    if (row < 0) {
        qCInfo(lcCircle) << "the post to favour is no longer shown";
        return;
    }
    YMTextData &model = *m_tableDataSource.at(row);
    const bool favoured = ClassCirclePostActions::toggleFavour(model, shareHelp->userName.text(), float(width()));
    const QSharedPointer<WFMessageBody> post = model.messageBody();
    m_table->reloadData();
    const QWeakPointer<WFMessageBody> weak = post;
    sendAction(favoured ? ClassCirclePostActions::favourUrl(post->messageId)
                        : ClassCirclePostActions::unFavourUrl(post->messageId),
               [this, weak, favoured] {
                   const QSharedPointer<WFMessageBody> refused = weak.toStrongRef();
                   if (!refused || refused->isFavour != favoured)
                       return;
                   const QString name = shareHelp->userName.text();
                   if (const int at = ClassCirclePostActions::rowOf(m_tableDataSource, refused.get()); at >= 0)
                       ClassCirclePostActions::toggleFavour(*m_tableDataSource.at(at), name, float(width()));
                   else if (favoured)
                       refused->removeFavour(name);
                   else
                       refused->addFavour(name);
               });
}

void WXViewController::replyMessage()
{
    if (m_replyView)
        return;
    m_replyIndex = -1;
    m_replyTarget = m_popTarget;
    auto *bar = new YMReplyInputView(
        QRect(0, height() - YMReplyInputView::inputHeightWithShadow, width(), YMReplyInputView::inputHeightWithShadow),
        this);
    bar->setDelegate(this);
    bar->setReplyTag(m_selectedIndexPath);
    m_replyView = bar;
}

void WXViewController::YMReplyInputWithReply(const QString &reply, int)
{
    if (m_replyIndex != -1)
        return;
    const QString name = shareHelp->userName.text();
    const int row = ClassCirclePostActions::rowOf(m_tableDataSource, m_replyTarget);
    if (row < 0) {
        // The post left the list (another type, a reload) while she wrote:
        // her comment still goes to it, and shows when the post does.
        if (m_replyTarget.messageId.isEmpty())
            return;
        qCInfo(lcCircle) << "commenting on a post no longer shown";
        sendAction(ClassCirclePostActions::commentUrl(m_replyTarget.messageId, reply), {});
        return;
    }
    YMTextData &model = *m_tableDataSource.at(row);
    ClassCirclePostActions::addComment(model, name, reply, float(width()));
    m_table->reloadData();
    m_replyIndex = -1;
    const QWeakPointer<WFMessageBody> weak = model.messageBody();
    sendAction(
        ClassCirclePostActions::commentUrl(model.messageBody()->messageId, reply),
        [this, weak, name, reply] {
            const QSharedPointer<WFMessageBody> post = weak.toStrongRef();
            if (!post)
                return;
            const qsizetype index = ClassCirclePostActions::pendingComment(*post, name, reply);
            if (const int at = ClassCirclePostActions::rowOf(m_tableDataSource, post.get()); at >= 0)
                ClassCirclePostActions::removeComment(*m_tableDataSource.at(at), index, float(width()));
            else
                post->removeComment(index);
        },
        [weak, name, reply](const QJsonValue &answer) {
            // The server's id of the new comment, so that it can be deleted.
            const QSharedPointer<WFMessageBody> post = weak.toStrongRef();
            const QJsonValue id = Reply::object(answer).value(QLatin1String("messageCommentId"));
            if (!post || id.isUndefined() || id.isNull() || jsonText(id).isEmpty())
                return;
            const qsizetype index = ClassCirclePostActions::pendingComment(*post, name, reply);
            if (index >= 0)
                post->posterReplies[index].messageCommentId = jsonText(id);
        });
}

void WXViewController::destorySelf()
{
    // The bar is still reporting: it goes once it has returned. Gone, it
    // shows the feed where it was: the rest of the tap that closed it, and
    // its double click, reach nothing there.
    if (m_replyView) {
        m_replyView->hide();
        m_replyView->deleteLater();
        InputGate::cameIn(this);
    }
    m_replyView = nullptr;
    m_replyTarget = {};
    m_replyIndex = -1;
}

void WXViewController::clickRichText(int row, int replyIndex)
{
    if (m_operationView)
        m_operationView->dismiss();
    m_replyIndex = replyIndex;
    if (row < 0 || row >= m_tableDataSource.size())
        return;
    const QSharedPointer<WFMessageBody> post = m_tableDataSource.at(row)->messageBody();
    if (!post || replyIndex < 0 || replyIndex >= post->posterReplies.size())
        return;
    const WFReplyBody &comment = post->posterReplies.at(replyIndex);
    if (!ClassCirclePostActions::canDeleteComment(*post, comment, shareHelp->userName.text()))
        return;
    auto *sheet = new WFActionSheet(kDeleteCommentTitle, this, QStringLiteral("取消"), QStringLiteral("确定"));
    sheet->setActionIndex(row);
    sheet->setTarget(CirclePostRef::to(post, replyIndex));
    sheet->showInView(this);
}

void WXViewController::longClickRichText(int row, int replyIndex)
{
    clickRichText(row, replyIndex);
}

void WXViewController::DeleteMyMessage(int row)
{
    if (row < 0 || row >= m_tableDataSource.size())
        return;
    auto *sheet = new WFActionSheet(kDeletePostTitle, this, QStringLiteral("取消"), QStringLiteral("确定"));
    sheet->setActionIndex(row);
    sheet->setTag(row);
    sheet->setTarget(CirclePostRef::to(m_tableDataSource.at(row)->messageBody()));
    sheet->showInView(this);
}

void WXViewController::actionSheetClickedButtonAtIndex(ActionSheet *sheet, int buttonIndex)
{
    auto *circleSheet = qobject_cast<WFActionSheet *>(sheet);
    if (circleSheet && buttonIndex == 0) {
        if (sheet->title() == kDeletePostTitle)
            deletePost(circleSheet->target());
        else if (sheet->title() == kDeleteCommentTitle)
            deleteComment(circleSheet->target());
    }
    m_replyIndex = -1;
}

void WXViewController::deletePost(const CirclePostRef &target)
{
    const int row = ClassCirclePostActions::rowOf(m_tableDataSource, target);
    if (row < 0) {
        qCInfo(lcCircle) << "the post to delete is no longer shown";
        return;
    }
    const QSharedPointer<WFMessageBody> post = m_tableDataSource.at(row)->messageBody();
    const QSharedPointer<YMTextData> model = m_tableDataSource.takeAt(row);
    // Out of the loaded posts too, so that later pages do not bring it back;
    // also out of a page that has come meanwhile and waits to be laid out.
    const auto same = [&post](const QSharedPointer<WFMessageBody> &other) {
        return other == post || (!post->messageId.isEmpty() && other->messageId == post->messageId);
    };
    const WFMessageBodyList &content = m_feed.contentDataSource;
    const qsizetype loadedAt = std::find_if(content.cbegin(), content.cend(), same) - content.cbegin();
    const QSharedPointer<WFMessageBody> loaded = loadedAt < content.size() ? content.at(loadedAt) : nullptr;
    const qsizetype shownAt = m_rowPosts.indexOf(post);
    m_feed.contentDataSource.removeIf(same);
    m_rowPosts.removeIf(same);
    m_table->reloadData();
    const quint64 generation = m_feed.generation();
    sendAction(ClassCirclePostActions::deletePostUrl(post->messageId),
               [this, post, loaded, model, row, loadedAt, shownAt, generation] {
                   // Back where it stood, unless a reload has shown the server's list since.
                   if (generation != m_feed.generation() || (loaded && m_feed.contentDataSource.contains(loaded)))
                       return;
                   if (loaded)
                       m_feed.contentDataSource.insert(
                           std::clamp<qsizetype>(loadedAt, 0, m_feed.contentDataSource.size()), loaded);
                   if (shownAt >= 0 && !m_rowPosts.contains(post))
                       m_rowPosts.insert(std::clamp<qsizetype>(shownAt, 0, m_rowPosts.size()), post);
                   m_tableDataSource.insert(std::clamp<qsizetype>(row, 0, m_tableDataSource.size()), model);
               });
}

void WXViewController::deleteComment(const CirclePostRef &target)
{
    const int row = ClassCirclePostActions::rowOf(m_tableDataSource, target);
    if (row < 0) {
        qCInfo(lcCircle) << "the post of the comment to delete is no longer shown";
        return;
    }
    YMTextData &model = *m_tableDataSource.at(row);
    const QSharedPointer<WFMessageBody> post = model.messageBody();
    const qsizetype index = ClassCirclePostActions::commentIndex(*post, target);
    if (index < 0)
        return;
    // A comment the server has not yet given an id (its answer is still on
    // its way) cannot be named to it: it stays, and she is told.
    const std::optional<QString> id = post->posterReplies.at(index).messageCommentId;
    if (!id || id->isEmpty()) {
        qCInfo(lcCircle) << "a comment without its server id cannot be deleted yet";
        AlertView::showMessage(QStringLiteral("提示"), QStringLiteral("评论还在发送中，请刷新后再删除"),
                               QStringLiteral("OK"));
        return;
    }
    const std::optional<WFReplyBody> removed = ClassCirclePostActions::removeComment(model, index, float(width()));
    m_table->reloadData();
    const QWeakPointer<WFMessageBody> weak = post;
    sendAction(ClassCirclePostActions::deleteCommentUrl(*id), [this, weak, removed, index] {
        const QSharedPointer<WFMessageBody> refused = weak.toStrongRef();
        if (!refused || !removed || refused->posterReplies.contains(*removed))
            return;
        refused->posterReplies.insert(std::clamp<qsizetype>(index, 0, refused->posterReplies.size()), *removed);
        if (const int at = ClassCirclePostActions::rowOf(m_tableDataSource, refused.get()); at >= 0)
            ClassCirclePostActions::remeasureReplies(*m_tableDataSource.at(at), float(width()));
    });
}

void WXViewController::showImageViewWithImageViews(const QStringList &urls, int tag)
{
    if (m_imageView || urls.isEmpty())
        return;
    auto *backdrop = new QWidget(this);
    backdrop->setObjectName(QStringLiteral("imageBackdrop"));
    backdrop->setAttribute(Qt::WA_StyledBackground);
    backdrop->setStyleSheet(QStringLiteral("#imageBackdrop { background: black; }"));
    backdrop->setGeometry(rect());
    backdrop->show();
    backdrop->raise();
    auto *browser = new YMShowImageView(rect(), tag, urls);
    m_imageBackdrop = backdrop;
    m_imageView = browser;
    QPointer<YMShowImageView> weakBrowser(browser);
    QPointer<QWidget> weakBackdrop(backdrop);
    browser->show(this, [weakBrowser, weakBackdrop] {
        if (!weakBrowser || weakBrowser->property("closing").toBool())
            return;
        weakBrowser->setProperty("closing", true);
        // Fading, neither it nor its backdrop takes a tap: they reach the
        // feed once the rest of the tap that closed it has gone by.
        InputGate::goesAway(weakBrowser);
        InputGate::goesAway(weakBackdrop);
        InputFocus::uncover(weakBrowser); // the keys go back as it fades
        auto *fade = new QParallelAnimationGroup(weakBrowser);
        auto *browserFade = new QPropertyAnimation(weakBrowser, "opacity", fade);
        browserFade->setDuration(Dispatch::scaled(kFadeOutMs));
        browserFade->setEndValue(0.0);
        fade->addAnimation(browserFade);
        if (weakBackdrop) {
            auto *effect = new QGraphicsOpacityEffect(weakBackdrop);
            weakBackdrop->setGraphicsEffect(effect);
            auto *backdropFade = new QPropertyAnimation(effect, "opacity", fade);
            backdropFade->setDuration(Dispatch::scaled(kFadeOutMs));
            backdropFade->setStartValue(1.0);
            backdropFade->setEndValue(0.0);
            fade->addAnimation(backdropFade);
        }
        QObject::connect(fade, &QAbstractAnimation::finished, weakBrowser, [weakBrowser, weakBackdrop] {
            if (weakBackdrop)
                weakBackdrop->deleteLater();
            if (weakBrowser)
                weakBrowser->deleteLater();
        });
        fade->start();
    });
}
