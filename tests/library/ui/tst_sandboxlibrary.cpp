// The listen, look and learn tabs and the search screens against the sandbox
// server, as the run command shows them: the tabs fill with the demo
// catalogue, an album and a large category list their items, a hot topic
// finds albums and items, and an album found opens with every item it holds;
// a video played from the sandbox's address seeks.
#include "LibraryScreenFixture.h"
#include "library/ui/CategoryBarView.h"
#include "library/ui/CategoryTileGrid.h"
#include "library/ui/LibItemOpener.h"
#include "library/ui/ListeningViewController.h"
#include "library/ui/LookViewController.h"
#include "library/ui/SearchAlbumCell.h"
#include "library/ui/SearchDetailViewController.h"
#include "library/ui/SearchResultViewController.h"
#include "library/ui/SearchViewController.h"
#include "library/ui/StudyViewController.h"
#include "library/ui/TreasuryViewController.h"
#include "platform/ui/MoviePlayerViewController.h"
#include "platform/ui/TabBarController.h"
#include "sandbox/SandboxProcess.h"
#include "support/ui/PlayerWatch.h"
#include "support/ui/Pointer.h"

#include <QLineEdit>
#include <QMediaPlayer>
#include <QSlider>
#include <QStyleOptionSlider>

using namespace library_test;
using sandbox_test::Sandbox;

namespace {

QStringList buttonTexts(CategoryBrowserViewController *browser)
{
    QStringList texts;
    for (QPushButton *button : browser->BtnCate2BtnView()->buttons()) {
        const QLabel *label = button->findChild<QLabel *>();
        texts << (label ? label->text() : button->text());
    }
    return texts;
}

QStringList tileTexts(CategoryBrowserViewController *browser)
{
    QStringList texts;
    for (int i = 0; i < browser->BtnCate3BtnView()->tiles().size(); ++i)
        texts << browser->BtnCate3BtnView()->tileLabel(i)->text();
    return texts;
}

// Where the slider's handle is drawn, in the slider's coordinates.
QPoint handleCentre(QSlider *slider)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
}

} // namespace

class TestSandboxLibrary : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        f = std::make_unique<Fixture>();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_sandbox = std::make_unique<Sandbox>(m_dir->filePath(QStringLiteral("data")));
        QVERIFY(m_sandbox->isUp());
        const std::string token = m_sandbox->token();
        QVERIFY(!token.empty());
        AppSettings::instance().server = m_sandbox->baseUrl();
        Helper::shareHelper().tokenId = QString::fromStdString(token);
    }
    void cleanup()
    {
        f.reset();
        m_sandbox.reset();
        m_dir.reset();
    }

    void tabsFillWithTheCatalogue()
    {
        auto *root = new TreasuryViewController;
        f->nav->pushViewController(root, false);

        // Listen opens on 儿歌: nine albums, so seven tiles and "更多>>".
        ListeningViewController *listen = root->TBListenVC();
        QTRY_COMPARE_WITH_TIMEOUT(buttonTexts(listen),
                                  (QStringList{QStringLiteral("儿歌"), QStringLiteral("故事"), QStringLiteral("古诗"),
                                               QStringLiteral("英语儿歌"), QStringLiteral("睡前音乐")}),
                                  20000);
        QTRY_VERIFY(!listen->BLShowLibArr().isEmpty());
        QVERIFY(listen->cellAt(0));
        QCOMPARE(tileTexts(listen).size(), 8);
        QCOMPARE(tileTexts(listen).last(), QStringLiteral("更多>>"));

        // "更多>>" shows all nine; an album lists its own items.
        QTest::mouseClick(listen->BtnCate3BtnView()->tiles().last(), Qt::LeftButton);
        QTRY_COMPARE(tileTexts(listen).size(), 9);
        const QString album = tileTexts(listen).first();
        QTest::mouseClick(listen->BtnCate3BtnView()->tiles().first(), Qt::LeftButton);
        QTRY_VERIFY(listen->BtnCate3BtnView()->tileLabel(0)->property("selected").toBool());
        for (const auto &item : listen->BLShowLibArr())
            QCOMPARE(item->cate3Name.text(), album);

        // 古诗 has no album: a white grid, its items still asked for (none).
        QTest::mouseClick(listen->BtnCate2BtnView()->buttons().at(2), Qt::LeftButton);
        QTRY_VERIFY(tileTexts(listen).isEmpty());

        // Look: six categories; learn: five, the last one with sixty items
        // of which the chosen age group shows its share.
        QTest::mouseClick(root->TTabBar()->tabBar()->buttonAt(1), Qt::LeftButton);
        LookViewController *look = root->TBLookVC();
        QTRY_COMPARE(buttonTexts(look).size(), 6);
        QCOMPARE(buttonTexts(look).first(), QStringLiteral("动画"));
        QTRY_VERIFY(!look->BLShowLibArr().isEmpty());

        QTest::mouseClick(root->TTabBar()->tabBar()->buttonAt(2), Qt::LeftButton);
        StudyViewController *study = root->TBStudyVC();
        QTRY_COMPARE(buttonTexts(study).size(), 5);
        QCOMPARE(buttonTexts(study).last(), QStringLiteral("社会"));
        QTest::mouseClick(study->BtnCate2BtnView()->buttons().last(), Qt::LeftButton);
        QTRY_COMPARE(study->BLShowLibArr().size(), 15);
        QCOMPARE(tileTexts(study).size(), 8);
    }

    void searchFindsAlbumsAndItems()
    {
        auto *search = new SearchViewController;
        f->nav->pushViewController(search, false);
        // The seeded hot topics, most searched first.
        QList<QPushButton *> hot;
        QTRY_COMPARE_WITH_TIMEOUT((hot = search->findChildren<QPushButton *>(QStringLiteral("hotRow"))).size(), 5,
                                  20000);
        QCOMPARE(hot.first()->text(), QStringLiteral("1 儿歌"));
        QPushButton *topic = nullptr;
        for (QPushButton *row : hot)
            if (row->text().endsWith(QStringLiteral(" 小兔子乖乖")))
                topic = row;
        QVERIFY(topic);
        QTest::mouseClick(topic, Qt::LeftButton);

        SearchResultViewController *results = nullptr;
        QTRY_VERIFY((results = qobject_cast<SearchResultViewController *>(f->nav->topViewController())));
        QTRY_COMPARE(results->CatalogueArr(), (QStringList{QStringLiteral("专辑"), QStringLiteral("资源")}));
        QVERIFY(!results->AlbumArr().isEmpty());
        for (const auto &item : results->BLShowLibArr())
            QVERIFY(item->libName.text().contains(QStringLiteral("小兔子乖乖")));
        int count = 0;
        for (const auto &album : results->AlbumArr())
            count += album->libraryCount.text().toInt();
        QCOMPARE(results->BLShowLibArr().size(), count);

        // The album opens with all its items, whatever the age group.
        auto *cell = qobject_cast<SearchAlbumCell *>(results->TBTableView()->cellForRow(1));
        QVERIFY(cell);
        const int inAlbum = results->AlbumArr().first()->libraryCount.text().toInt();
        QCOMPARE(cell->detailTextLabel()->text(), QStringLiteral("%1个资源").arg(inAlbum));
        QTest::mouseClick(cell, Qt::LeftButton);
        SearchDetailViewController *detail = nullptr;
        QTRY_VERIFY((detail = qobject_cast<SearchDetailViewController *>(f->nav->topViewController())));
        QTRY_COMPARE(detail->BLShowLibArr().size(), inAlbum);
        QTRY_VERIFY(detail->cellAt(0));
    }

    // A video found by its name plays from the sandbox's address (the
    // streamed copy, not a download) and seeks: the position slider dragged
    // on to two thirds, it plays on from there.
    void streamedVideoSeeks()
    {
        auto *search = new SearchViewController;
        f->nav->pushViewController(search, false);
        QTRY_VERIFY(search->SearchText()->isVisible());
        screen_test::tapAt(search->SearchText(), search->SearchText()->rect().center());
        screen_test::typeText(search->SearchText(), QStringLiteral("绘本教学"));
        QTest::keyClick(search->SearchText(), Qt::Key_Return);
        SearchResultViewController *results = nullptr;
        QTRY_VERIFY((results = qobject_cast<SearchResultViewController *>(f->nav->topViewController())));
        int found = -1;
        QTRY_VERIFY_WITH_TIMEOUT(!results->BLShowLibArr().isEmpty(), 20000);
        for (int i = 0; i < results->BLShowLibArr().size(); ++i)
            if (results->BLShowLibArr().at(i)->libName.text() == QStringLiteral("绘本教学示范课"))
                found = i;
        QVERIFY(found >= 0);
        scrollToRow(results, found);
        QTRY_VERIFY(results->cellAt(found));
        tapRow(results, found);

        auto *player = qobject_cast<MoviePlayerViewController *>(results->opener()->player());
        QVERIFY(player);
        QVERIFY(player->contentUrl().scheme().startsWith(QStringLiteral("http")));
        QString why;
        QVERIFY2(screen_test::playsOnward(player, 30000, &why), qPrintable(why));
        QSlider *slider = player->positionSlider();
        QTRY_VERIFY(slider->isEnabled()); // its length known, and seekable
        if (!player->controlsVisible())
            screen_test::tapAt(player, player->rect().center());
        QTRY_VERIFY(slider->isVisible());
        const qint64 before = player->moviePlayer()->position();
        const QRect groove = slider->rect();
        screen_test::dragAcross(slider, handleCentre(slider),
                                QPoint(groove.left() + groove.width() * 2 / 3, groove.center().y()));
        const qint64 target = slider->value();
        QVERIFY2(target > before + 5000, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(target)));

        // It plays on from the new position: the picture moves on through
        // a second there, and the player does not finish.
        QVERIFY2(screen_test::playsOnward(player, 30000, &why), qPrintable(why));
        QVERIFY(player->moviePlayer()->position() >= target);
        QVERIFY(player->videoView()->currentFrame().startTime() >= target * 1000);
        QVERIFY(!player->isFinished());
        QPointer<MoviePlayerViewController> alive(player);
        if (!player->controlsVisible())
            screen_test::tapAt(player, player->rect().center());
        QVERIFY(player->doneButton()->isVisible());
        screen_test::tapAt(player->doneButton(), player->doneButton()->rect().center());
        QTRY_VERIFY(!results->presentedViewController());
        QTRY_VERIFY_WITH_TIMEOUT(!alive, 20000);
    }

private:
    std::unique_ptr<Fixture> f;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Sandbox> m_sandbox;
};

QTEST_MAIN(TestSandboxLibrary)
#include "tst_sandboxlibrary.moc"
