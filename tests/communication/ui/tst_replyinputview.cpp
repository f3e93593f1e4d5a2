// The comment bar on its own: its height follows the text with the bottom
// edge fixed, it rides above the keyboard, the return key sends, and a tap
// on the veil closes it without sending.
#include "ClassCircleFixture.h"

#include "communication/ui/YMReplyInputView.h"
#include "platform/ui/Keyboard.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace circle_test;
using namespace Qt::StringLiterals;

namespace {

// Types text as a keyboard does, one character at a time (any script).
class Host : public QObject, public InputDelegate
{
public:
    void YMReplyInputWithReply(const QString &reply, int tag) override { sent << qMakePair(reply, tag); }
    void destorySelf() override { ++closed; }
    QList<QPair<QString, int>> sent;
    int closed = 0;
};

struct Bar
{
    explicit Bar(Fixture &f)
    {
        view = f.nav->viewControllers().first();
        bar = new YMReplyInputView(QRect(0, view->height() - 44, view->width(), 44), view);
        bar->setDelegate(&host);
        bar->setReplyTag(7);
    }
    ~Bar() { delete bar.data(); }
    int bottom() const { return bar->frame().y() + bar->frame().height(); }

    QWidget *view = nullptr;
    Host host;
    QPointer<YMReplyInputView> bar;
};

} // namespace

class TestReplyInputView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void risesAboveTheKeyboard()
    {
        Fixture f;
        Bar b(f);
        // Before any keyboard notice: 216 points in 0.4 s.
        QCOMPARE(b.bar->keyboardHeight(), 216.0);
        QCOMPARE(b.bar->keyboardAnimationDuration(), 0.4);
        QVERIFY(b.bar->lift() < 216);
        QVERIFY(b.bar->tapView()->isVisible());
        QVERIFY(b.bar->lblPlaceholder()->isVisible());
        QTRY_VERIFY(b.bar->textView()->hasFocus());
        QTRY_VERIFY(Keyboard::shared().isVisible());
        QTRY_COMPARE(b.bar->lift(), double(Keyboard::keyboardHeight()));
        QCOMPARE(b.bar->geometry().bottom() + 1, b.view->height() - Keyboard::keyboardHeight());
        // The veil lies under the bar and over the rest.
        QVERIFY(b.view->children().indexOf(b.bar->tapView()) < b.view->children().indexOf(b.bar.data()));
    }

    void growsUpwardsWithItsText()
    {
        Fixture f;
        Bar b(f);
        const int bottom = b.bottom();
        QCOMPARE(b.bar->frame().height(), 44);

        typeText(b.bar->textView(), u"好的"_s);
        QTRY_COMPARE(b.bar->frame().height(), 44);
        QVERIFY(!b.bar->lblPlaceholder()->isVisible());

        // Two lines: their height + 24, the bottom edge where it was.
        typeText(b.bar->textView(), QString(20, u'字'));
        const int two = b.bar->heightForText(b.bar->textView()->toPlainText());
        QVERIFY2(two > 44 && two < 78, qPrintable(QString::number(two)));
        QTRY_COMPARE(b.bar->frame().height(), two);
        QCOMPARE(b.bottom(), bottom);
        QCOMPARE(b.bar->textView()->height(), two - 18);

        // Many lines stop at 78; the text view is 60 high and scrolls.
        typeText(b.bar->textView(), QString(200, u'x'));
        QTRY_COMPARE(b.bar->frame().height(), 78);
        QCOMPARE(b.bar->textView()->height(), 60);
        QCOMPARE(b.bottom(), bottom);

        // Shrinking moves the top back down.
        b.bar->textView()->setPlainText(u"短"_s);
        QTRY_COMPARE(b.bar->frame().height(), 44);
        QCOMPARE(b.bottom(), bottom);
        QCOMPARE(b.bar->textView()->height(), 26);
    }

    void sendsWithTheReturnKey_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("sends");
        QTest::newRow("text") << u"a&b=c #1+2"_s << true;
        QTest::newRow("blanks only, unchanged") << u"   "_s << true;
        QTest::newRow("empty") << QString() << false;
    }
    void sendsWithTheReturnKey()
    {
        QFETCH(QString, typed);
        QFETCH(bool, sends);
        Fixture f;
        Bar b(f);
        typeText(b.bar->textView(), typed);
        QTest::keyClick(b.bar->textView(), Qt::Key_Return);
        QVERIFY(!b.bar->textView()->toPlainText().contains(u'\n'));
        if (!sends) {
            QTest::qWait(50);
            QVERIFY(b.host.sent.isEmpty());
            QCOMPARE(b.host.closed, 0);
            QVERIFY(b.bar->isVisible());
            // The send button does nothing either.
            QTest::mouseClick(b.bar->sendButton(), Qt::LeftButton);
            QVERIFY(b.host.sent.isEmpty());
            return;
        }
        QTRY_COMPARE(b.host.closed, 1);
        QCOMPARE(b.host.sent, (QList<QPair<QString, int>>{{typed, 7}}));
        QVERIFY(!b.bar->isVisible());
        QVERIFY(!b.bar->tapView()->isVisible());
        QTRY_VERIFY(!Keyboard::shared().isVisible());
    }

    void theVeilClosesWithoutSending()
    {
        Fixture f;
        Bar b(f);
        typeText(b.bar->textView(), u"不发了"_s);
        tap(b.bar->tapView(), QPoint(100, 40));
        QCOMPARE(b.host.closed, 1);
        QVERIFY(b.host.sent.isEmpty());
        QVERIFY(!b.bar->isVisible());
        QTRY_VERIFY(!Keyboard::shared().isVisible());
    }
};

QTEST_MAIN(TestReplyInputView)
#include "tst_replyinputview.moc"
