// The marking conversation moved by a comment written in the background:
// a picture comment is filed once its file is written, and the conversation
// goes down to it. An item she aims at is the one she saw there: a long
// press right after the rows moved asks nothing (no comment she never saw is
// deleted), one once she has seen them deletes the comment shown there, and
// a press held while the comment comes stays with the item pressed.
#include "MarkingFixture.h"

#include "core/ui/ZoomImageView.h"
#include "marking/ui/ChartTableViewCell.h"
#include "marking/ui/MarkingHeaderView.h"
#include "platform/Asset.h"
#include "platform/ui/LongPress.h"
#include "platform/ui/TableView.h"
#include "support/ui/Pointer.h"

#include <QBuffer>
#include <QStyleHints>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace marking_test;

namespace {

// The child's text and picture, then twelve comments of the teacher: more
// than the screen holds.
QList<DataBase::Row> conversation()
{
    QList<DataBase::Row> rows{row(QStringLiteral("画了一幅画"), 1, 1, 1700000101, false),
                              row(QStringLiteral("q1/p.png"), 2, 2, 1700000102, false)};
    for (int i = 3; i <= 14; ++i)
        rows << row(QStringLiteral("评语%1").arg(i), i, 1, 1700000200 + i, true);
    return rows;
}

QStringList contents(const QList<DataBase::Row> &rows)
{
    QStringList out;
    for (const auto &r : rows)
        out << r.value(QStringLiteral("answerItem"));
    return out;
}

// The item shown at `at` of the window, or "".
QString itemAt(QWidget *window, QPoint at)
{
    for (QWidget *w = window->childAt(at); w; w = w->parentWidget())
        if (auto *cell = qobject_cast<ChartTableViewCell *>(w))
            return cell->GetMessage().content;
    return {};
}

QPoint itemInWindow(QWidget *window, StuTaskInfViewController *screen, const QString &content)
{
    TableView *table = screen->ChatTableView();
    for (int row = 1; row < table->numberOfRows(); ++row) {
        auto *cell = qobject_cast<ChartTableViewCell *>(table->cellForRow(row));
        if (cell && cell->GetMessage().content == content)
            return cell->ContentBtn()->mapTo(window, cell->ContentBtn()->rect().center());
    }
    return {};
}

// Holds a photo back: its file becomes a pipe, so the worker that reads it
// waits until release() hands over the photo's bytes.
class PhotoGate
{
public:
    explicit PhotoGate(const QString &path) : m_path(QFile::encodeName(path))
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            m_bytes = file.readAll();
        file.close();
        m_ready = !m_bytes.isEmpty() && QFile::remove(path) && ::mkfifo(m_path.constData(), 0600) == 0;
    }
    ~PhotoGate()
    {
        if (!m_released && m_ready) {
            const int fd = ::open(m_path.constData(), O_RDWR);
            if (fd >= 0)
                ::close(fd);
        }
    }
    bool isReady() const { return m_ready; }
    bool release()
    {
        m_released = true;
        const int fd = ::open(m_path.constData(), O_WRONLY);
        if (fd < 0)
            return false;
        const bool written = ::write(fd, m_bytes.constData(), size_t(m_bytes.size())) == m_bytes.size();
        ::close(fd);
        return written;
    }

private:
    QByteArray m_path;
    QByteArray m_bytes;
    bool m_ready = false;
    bool m_released = false;
};

QByteArray pngOf(QSize size, const QColor &colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A photo of the library, as the photo picker hands it over.
std::optional<Asset> photo(Fixture &f)
{
    const QString path = f.home.filePath(QStringLiteral("photos/new.png"));
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pngOf(QSize(50, 50), Qt::blue)) <= 0)
        return std::nullopt;
    file.close();
    return Asset::fromFile(path);
}

} // namespace

class TestConversationOrder : public QObject
{
    Q_OBJECT

private slots:
    void commentsMovedByAFiledPictureTakeNoLongPressBeforeSeen_data();
    void commentsMovedByAFiledPictureTakeNoLongPressBeforeSeen();
    void aPressHeldWhileAPictureIsFiledStaysWithItsItem();

private:
    // The child's picture, 60 × 40, in its folder.
    static void childPicture(Fixture &f);
};

void TestConversationOrder::childPicture(Fixture &f)
{
    QDir().mkpath(f.childFolder() + QStringLiteral("/q1"));
    QFile file(f.childFolder() + QStringLiteral("/q1/p.png"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(pngOf(QSize(60, 40), Qt::darkGreen));
}

void TestConversationOrder::commentsMovedByAFiledPictureTakeNoLongPressBeforeSeen_data()
{
    QTest::addColumn<int>("gap"); // from the rows' move to her press; -1: the interval and a little more
    QTest::addColumn<bool>("asks");
    QTest::newRow("100 ms") << 100 << false;
    QTest::newRow("250 ms") << 250 << false;
    QTest::newRow("after the interval") << -1 << true;
}

// She looks at her comment 评语3 while the picture she chose is written;
// it is filed, and the conversation goes down to it: another comment lies
// where 评语3 was.
void TestConversationOrder::commentsMovedByAFiledPictureTakeNoLongPressBeforeSeen()
{
    QFETCH(int, gap);
    QFETCH(bool, asks);
    Fixture f;
    childPicture(f);
    const QList<DataBase::Row> rows = conversation();
    f.addRows(rows);
    f.fileLists(rows);
    StuTaskInfViewController *screen = f.openScreen();
    QWidget *window = f.window.get();
    const QPoint aimed = itemInWindow(window, screen, QStringLiteral("评语3"));
    QCOMPARE(itemAt(window, aimed), QStringLiteral("评语3"));
    // She gives three flowers, and chooses a picture to go with them.
    QWidget *flower = screen->TaskView()->flower(2);
    screen_test::tapAt(flower, flower->rect().center());
    QCOMPARE(screen->TaskScore(), 3);
    const std::optional<Asset> chosen = photo(f);
    QVERIFY(chosen);
    screen->imagePickerControllerDidSelectAssets(nullptr, {*chosen}, false);
    QTRY_COMPARE(screen->ShowMessageCellArr().size(), rows.size() + 2);
    const InputGate::Hold moved = screen_test::lastHold();
    QVERIFY2(moved.what.contains(QStringLiteral("ChatTableView")), qPrintable(moved.what));
    const QString shownThere = itemAt(window, aimed);
    QVERIFY2(shownThere.startsWith(QStringLiteral("评语")) && shownThere != QStringLiteral("评语3"),
             qPrintable(shownThere));

    if (gap < 0)
        gap = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50;
    const QString question = QStringLiteral("您要删除该条信息？");
    if (!asks) {
        screen_test::stampedTap(window, aimed, int(moved.from) + gap, LongPress::kHoldMs + 100);
        QCoreApplication::processEvents();
        QVERIFY(ActionSheet::openSheets().isEmpty());
        QCOMPARE(f.tableRows().size(), rows.size() + 1);
        return;
    }
    screen_test::holdUntil(window, aimed, int(moved.from) + gap,
                           [&] { return ActionSheet::findOpen(question) != nullptr; });
    QPointer<ActionSheet> sheet = ActionSheet::findOpen(question);
    QVERIFY(sheet);
    QVERIFY(sheet->clickButton(QStringLiteral("删除")));
    QTRY_COMPARE(f.tableRows().size(), rows.size());
    QVERIFY(!contents(f.tableRows()).contains(shownThere));
    QVERIFY(contents(f.tableRows()).contains(QStringLiteral("评语3")));
}

// She taps the child's picture while her own picture comment is filed: the
// release opens the child's picture, the item she pressed; the
// conversation goes down to the new comment once she has let go.
void TestConversationOrder::aPressHeldWhileAPictureIsFiledStaysWithItsItem()
{
    Fixture f;
    childPicture(f);
    const QList<DataBase::Row> rows = conversation();
    f.addRows(rows);
    f.fileLists(rows);
    StuTaskInfViewController *screen = f.openScreen();
    QWidget *window = f.window.get();
    const QPoint picture = itemInWindow(window, screen, QStringLiteral("q1/p.png"));
    QCOMPARE(itemAt(window, picture), QStringLiteral("q1/p.png"));

    const std::optional<Asset> chosen = photo(f);
    QVERIFY(chosen);
    PhotoGate gate(chosen->path());
    QVERIFY(gate.isReady());
    screen->imagePickerControllerDidSelectAssets(nullptr, {*chosen}, false);

    bool released = false;
    QStringList whilePressed;
    screen_test::holdUntil(window, picture, QTest::lastMouseTimestamp + 1, [&] {
        if (!released)
            released = gate.release();
        if (f.tableRows().size() != rows.size() + 1)
            return false;
        whilePressed = QStringList{itemAt(window, picture)};
        return true;
    });
    QCOMPARE(whilePressed, QStringList{QStringLiteral("q1/p.png")});
    QTRY_VERIFY(screen->scanIV() && screen->scanIV()->isVisible());
    QCOMPARE(screen->scanIV()->imageV()->image().size(), QSize(60, 40));
    QTRY_COMPARE(screen->ShowMessageCellArr().size(), rows.size() + 2);
    QCOMPARE(screen->ShowMessageCellArr().last().content, QStringLiteral("q1/15.cmimg"));
}

QTEST_MAIN(TestConversationOrder)
#include "tst_conversationorder.moc"
