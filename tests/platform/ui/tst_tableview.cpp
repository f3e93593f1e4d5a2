// The platform's table: a reload that puts another item where one was on
// screen holds her next press on it for a moment, one that keeps every
// item in its row holds nothing, and a press on a control inside a row
// outlives a reload that keeps the row.
#include "platform/ui/AppWindow.h"
#include "platform/ui/InputGate.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "support/ui/Pointer.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// A cell with a button across it, as 我的任务's download button.
class ButtonCell : public TableViewCell
{
public:
    ButtonCell() : TableViewCell(QStringLiteral("cell")), button(new QPushButton(this)) {}
    QPushButton *button;

protected:
    void resizeEvent(QResizeEvent *) override { button->setGeometry(rect().adjusted(4, 4, -4, -4)); }
};

// Rows named by their items, and whether the table is told their names.
class Rows : public TableViewDataSource, public TableViewDelegate
{
public:
    QStringList items;
    bool named = true;
    QStringList tapped;

    int numberOfRows(TableView *) override { return int(items.size()); }
    TableViewCell *cellForRow(TableView *table, int row) override
    {
        auto *cell = static_cast<ButtonCell *>(table->dequeueReusableCell(QStringLiteral("cell")));
        if (!cell) {
            cell = new ButtonCell;
            QObject::connect(cell->button, &QPushButton::clicked, cell->button,
                             [this, cell] { tapped << cell->button->text(); });
        }
        cell->button->setText(items.at(row));
        return cell;
    }
    QString keyForRow(TableView *, int row) override { return named ? items.at(row) : QString(); }
};

} // namespace

class TestTableView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_window = std::make_unique<AppWindow>(QSize(360, 640));
        auto *screen = new BaseViewController;
        m_window->setRootViewController(new NavigationController(screen));
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_rows = std::make_unique<Rows>();
        m_rows->items = QStringList{QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3")};
        m_table = new TableView(screen);
        m_table->setObjectName(QStringLiteral("tasks"));
        m_table->setGeometry(0, 0, 360, 400);
        m_table->setDataSource(m_rows.get());
        m_table->setDelegate(m_rows.get());
        m_table->show();
        m_table->reloadData();
        // Her last tap, long ago.
        screen_test::stampedTap(m_window.get(), QPoint(20, 600), QTest::lastMouseTimestamp + 1);
    }
    void cleanup()
    {
        m_window.reset();
        m_rows.reset();
    }

    void reloadHoldsPressesWhenAnotherItemLiesWhereOneWas_data()
    {
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<bool>("named");
        QTest::addColumn<bool>("holds");
        QTest::newRow("the newest comes to the top") << QStringList{u"a3"_qs, u"a1"_qs, u"a2"_qs} << true << true;
        QTest::newRow("the same rows") << QStringList{u"a1"_qs, u"a2"_qs, u"a3"_qs} << true << false;
        QTest::newRow("a row put in below") << QStringList{u"a1"_qs, u"a2"_qs, u"a3"_qs, u"a4"_qs} << true << false;
        QTest::newRow("rows without names") << QStringList{u"a3"_qs, u"a1"_qs, u"a2"_qs} << false << false;
    }
    void reloadHoldsPressesWhenAnotherItemLiesWhereOneWas()
    {
        QFETCH(QStringList, after);
        QFETCH(bool, named);
        QFETCH(bool, holds);
        m_rows->named = named;
        m_table->reloadData(); // the keys the table knows
        const InputGate::Hold before = screen_test::lastHold();
        m_rows->items = after;
        m_table->reloadData();
        const InputGate::Hold hold = screen_test::lastHold();
        const bool held = hold.from != before.from && hold.what.contains(QStringLiteral("\"tasks\""));
        QCOMPARE(held, holds);
        const QPoint second = m_table->viewport()->mapTo(m_window.get(), m_table->rectForRow(1).center());
        screen_test::stampedTap(m_window.get(), second, int(hold.from) + 150);
        QCOMPARE(m_rows->tapped, holds ? QStringList{} : QStringList{after.at(1)});
    }

    // She presses a row's button; the rows are read again while her finger
    // is down (a download's end, say): her release still presses it.
    void aPressOnARowControlOutlivesAReloadThatKeepsTheRow()
    {
        const QPoint first = m_table->viewport()->mapTo(m_window.get(), m_table->rectForRow(0).center());
        bool reloaded = false;
        screen_test::holdUntil(m_window.get(), first, QTest::lastMouseTimestamp + 1, [&] {
            if (!reloaded) {
                reloaded = true;
                m_table->reloadData();
            }
            return true;
        });
        QCOMPARE(m_rows->tapped, QStringList{QStringLiteral("a1")});
    }

private:
    std::unique_ptr<AppWindow> m_window;
    std::unique_ptr<Rows> m_rows;
    TableView *m_table = nullptr;
};

QTEST_MAIN(TestTableView)
#include "tst_tableview.moc"
