// What the class circle's actions do to a post and its row model, how they
// find their post again after the rows were rebuilt, the requests they send,
// and the comment bar's text measures.
#include "communication/ClassCirclePostActions.h"
#include "communication/HXReplyInputView.h"
#include "core/ApiUrl.h"
#include "core/Helper.h"
#include "platform/AppSettings.h"

#include <QUrlQuery>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QString kTeacher = u"李晓梅"_s;

QSharedPointer<WFMessageBody> post(const QString &id, const QString &poster, const QList<WFReplyBody> &replies = {},
                                   const QStringList &favours = {})
{
    auto body = QSharedPointer<WFMessageBody>::create();
    body->messageId = id;
    body->posterName = poster;
    body->posterContent = u"今天的手工课"_s;
    body->posterReplies = replies;
    body->posterFavour = favours;
    body->isFavour = favours.contains(kTeacher);
    return body;
}

WFReplyBody reply(const QString &who, const QString &text, const QString &id = {})
{
    return WFReplyBody{who, id.isEmpty() ? std::nullopt : std::optional<QString>(id), QString(), text};
}

YMTextDataList rowsOf(const WFMessageBodyList &posts)
{
    YMTextDataList rows;
    for (const auto &p : posts) {
        auto row = QSharedPointer<YMTextData>::create();
        row->setMessageBody(p);
        rows << row;
    }
    return rows;
}

// The query of an address as the server decodes it (a "+" stays a plus sign
// only when it was escaped).
QList<QPair<QString, QString>> serverQuery(const QUrl &url)
{
    QList<QPair<QString, QString>> items;
    for (const QString &pair : url.query(QUrl::FullyEncoded).split(u'&')) {
        const qsizetype eq = pair.indexOf(u'=');
        auto decode = [](QString s) { return QUrl::fromPercentEncoding(s.replace(u'+', u' ').toUtf8()); };
        items.append({decode(pair.left(eq < 0 ? pair.size() : eq)), eq < 0 ? QString() : decode(pair.mid(eq + 1))});
    }
    return items;
}

} // namespace

class TestClassCirclePostActions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        AppSettings::instance().idiom = AppSettings::Idiom::Phone;
        AppSettings::instance().size = QSize(320, 568);
        AppSettings::instance().server = u"http://127.0.0.1:9"_s;
        Helper::shareHelper().tokenId = u"tok"_s;
    }

    // After a rebuild the action finds its post by record, then by id; a
    // post no row shows any more gives -1.
    void findsThePostAgain()
    {
        const auto a = post(u"1"_s, u"王妈妈"_s), b = post(u"2"_s, u"赵爸爸"_s);
        const CirclePostRef ref = CirclePostRef::to(b);
        QCOMPARE(ClassCirclePostActions::rowOf(rowsOf({a, b}), ref), 1);
        // A newer post on top moves the row.
        QCOMPARE(ClassCirclePostActions::rowOf(rowsOf({post(u"9"_s, u"x"_s), a, b}), ref), 2);
        // A reload made new records: the same id is the same post.
        QCOMPARE(ClassCirclePostActions::rowOf(rowsOf({post(u"2"_s, u"赵爸爸"_s)}), ref), 0);
        QCOMPARE(ClassCirclePostActions::rowOf(rowsOf({a}), ref), -1);
        QCOMPARE(ClassCirclePostActions::rowOf(rowsOf({a}), CirclePostRef()), -1);
    }

    void findsTheCommentAgain_data()
    {
        QTest::addColumn<QList<WFReplyBody>>("now");
        QTest::addColumn<int>("expected");
        const WFReplyBody mine = reply(kTeacher, u"好"_s, u"c2"_s);
        const WFReplyBody other = reply(u"王妈妈"_s, u"谢谢"_s, u"c1"_s);
        QTest::newRow("unchanged") << QList<WFReplyBody>{other, mine} << 1;
        QTest::newRow("one inserted before") << QList<WFReplyBody>{other, other, mine} << 2;
        QTest::newRow("one removed before") << QList<WFReplyBody>{mine} << 0;
        QTest::newRow("gone") << QList<WFReplyBody>{other} << -1;
        QTest::newRow("same text, other id") << QList<WFReplyBody>{other, reply(kTeacher, u"好"_s, u"c9"_s)} << -1;
    }
    void findsTheCommentAgain()
    {
        QFETCH(QList<WFReplyBody>, now);
        QFETCH(int, expected);
        const auto before =
            post(u"1"_s, u"王妈妈"_s, {reply(u"王妈妈"_s, u"谢谢"_s, u"c1"_s), reply(kTeacher, u"好"_s, u"c2"_s)});
        const CirclePostRef ref = CirclePostRef::to(before, 1);
        const auto after = post(u"1"_s, u"王妈妈"_s, now);
        QCOMPARE(int(ClassCirclePostActions::commentIndex(*after, ref)), expected);
    }

    void whoMayDeleteAComment_data()
    {
        QTest::addColumn<QString>("poster");
        QTest::addColumn<QString>("commenter");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("any comment under her post") << kTeacher << u"王妈妈"_s << true;
        QTest::newRow("her comment under another's post") << u"王妈妈"_s << kTeacher << true;
        QTest::newRow("another's comment under another's post") << u"王妈妈"_s << u"赵爸爸"_s << false;
        QTest::newRow("a name that only starts like hers") << u"王妈妈"_s << kTeacher + u" "_s << false;
    }
    void whoMayDeleteAComment()
    {
        QFETCH(QString, poster);
        QFETCH(QString, commenter);
        QFETCH(bool, allowed);
        const auto p = post(u"1"_s, poster);
        QCOMPARE(ClassCirclePostActions::canDeleteComment(*p, reply(commenter, u"x"_s), kTeacher), allowed);
    }

    // Her favour goes at the end of the line; a cancel removes her name
    // wherever it stands. Either folds the text again.
    void favourAndCancel()
    {
        const auto p = post(u"1"_s, u"王妈妈"_s, {}, {u"王妈妈"_s});
        auto row = rowsOf({p}).first();
        row->foldOrNot = false;
        QVERIFY(ClassCirclePostActions::toggleFavour(*row, kTeacher, 320));
        QCOMPARE(p->posterFavour, (QStringList{u"王妈妈"_s, kTeacher}));
        QVERIFY(row->hasFavour);
        QVERIFY(row->foldOrNot);
        QVERIFY(row->showFavour.endsWith(kTeacher));
        QVERIFY(row->favourHeight > 0);

        p->posterFavour = {kTeacher, u"王妈妈"_s, kTeacher};
        row->foldOrNot = false;
        QVERIFY(!ClassCirclePostActions::toggleFavour(*row, kTeacher, 320));
        QCOMPARE(p->posterFavour, QStringList{u"王妈妈"_s});
        QVERIFY(!row->hasFavour);
        QVERIFY(row->foldOrNot);
        QCOMPARE(row->showFavour, u"王妈妈"_s);
    }

    // A comment is measured again at once: one display line more, and the
    // block grows; removing it gives the old block back.
    void commentsChangeTheBlock()
    {
        const auto p = post(u"1"_s, u"王妈妈"_s, {reply(u"王妈妈"_s, u"谢谢老师"_s, u"c1"_s)});
        auto row = rowsOf({p}).first();
        row->replyHeight = row->calculateReplyHeightWithWidth(320);
        const float before = row->replyHeight;

        ClassCirclePostActions::addComment(*row, kTeacher, u"不客气"_s, 320);
        QCOMPARE(p->posterReplies.size(), 2);
        QCOMPARE(p->posterReplies.last().replyUser, kTeacher);
        QVERIFY(!p->posterReplies.last().messageCommentId);
        QCOMPARE(row->completionReplySource.size(), 2);
        QCOMPARE(row->attributedDataReply.size(), 2);
        QVERIFY(row->replyHeight > before);

        const auto removed = ClassCirclePostActions::removeComment(*row, 1, 320);
        QVERIFY(removed);
        QCOMPARE(removed->replyInfo, u"不客气"_s);
        QCOMPARE(row->completionReplySource.size(), 1);
        QCOMPARE(row->replyHeight, before);
        QVERIFY(!ClassCirclePostActions::removeComment(*row, 5, 320));
    }

    // Each value reaches the server whole and as one parameter.
    void requestsCarryEveryValueWhole()
    {
        const QString text = u"a&b=c #1+2 家长 %20"_s;
        const QUrl comment = ClassCirclePostActions::commentUrl(u"7&x=1"_s, text);
        QCOMPARE(comment.path(), u"/velmora/mobile/Common.action"_s);
        const auto items = serverQuery(comment);
        QCOMPARE(items.size(), 5);
        QCOMPARE(items.at(0).first, u"commentMessage"_s);
        QCOMPARE(items.at(1), qMakePair(u"tokenId"_s, u"tok"_s));
        QCOMPARE(items.at(2), qMakePair(u"messageId"_s, u"7&x=1"_s));
        QCOMPARE(items.at(3), qMakePair(u"targetUserId"_s, u"0"_s));
        QCOMPARE(items.at(4), qMakePair(u"comment"_s, text));
        QVERIFY(comment.fragment().isEmpty());

        const struct
        {
            QUrl url;
            const char *verb;
            const char *key;
        } single[] = {
            {ClassCirclePostActions::favourUrl(u"1 2"_s), "favourMessage", "messageId"},
            {ClassCirclePostActions::unFavourUrl(u"1 2"_s), "unFavourMessage", "messageId"},
            {ClassCirclePostActions::deletePostUrl(u"1 2"_s), "deleteClsMsg", "messageId"},
            {ClassCirclePostActions::deleteCommentUrl(u"1 2"_s), "deleteClsMsgComment", "messageCommentId"},
        };
        for (const auto &c : single) {
            const auto q = serverQuery(c.url);
            QCOMPARE(q.size(), 3);
            QCOMPARE(q.at(0).first, QString::fromLatin1(c.verb));
            QCOMPARE(q.at(2), qMakePair(QString::fromLatin1(c.key), u"1 2"_s));
        }
    }

    // One line measures the same bounded or not (the bar stays 44 points);
    // a wrapped text is taller bounded, in whole points.
    void measuresText()
    {
        QFont font;
        font.setPixelSize(15);
        const QSizeF bound(229, 170);
        for (const QString &text : {QString(), u"好"_s, u"a&b=c #1+2"_s}) {
            QCOMPARE(HXReplyInputView::sizeForFont(text, font, bound).height(),
                     HXReplyInputView::sizeForFont(text, font).height());
        }
        const QString long1 = QString(60, u'字');
        const QSizeF one = HXReplyInputView::sizeForFont(u"字"_s, font, bound);
        const QSizeF wrapped = HXReplyInputView::sizeForFont(long1, font, bound);
        QVERIFY(wrapped.height() >= 3 * one.height());
        QVERIFY(wrapped.width() <= bound.width());
        QCOMPARE(wrapped.height(), std::ceil(wrapped.height()));
        // A word longer than the line breaks inside.
        QVERIFY(HXReplyInputView::sizeForFont(QString(80, u'x'), font, bound).width() <= bound.width());
    }
};

QTEST_MAIN(TestClassCirclePostActions)
#include "tst_classcirclepostactions.moc"
