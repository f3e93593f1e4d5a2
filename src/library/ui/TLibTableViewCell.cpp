/*
 * Builds and fills the library list row. The constructor makes every label and button once and
 * lays them out as fractions of the row's width and height; the fill methods put in an item's
 * texts and pick one of three display states. setState alone decides whether the download button
 * or the ring shows and whether the disclosure mark is set. Button taps go to the weakly held
 * delegate with the row's tag, so the list can tell which item was tapped. Picture buttons share a
 * per-name pixmap cache, so reused rows do not load images again.
 */
#include "library/ui/TLibTableViewCell.h"

#include "core/JsonValue.h"
#include "core/ui/Common.h"
#include "library/LibraryFiles.h"
#include "library/TCateLibMode.h"
#include "library/ui/LibraryImages.h"
#include "platform/WholeNumber.h"
#include "platform/AppSettings.h"
#include "platform/ui/DownloadRingView.h"

#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QtMath>

namespace {

bool isPad()
{
    return AppSettings::instance().isPad();
}

QLabel *makeLabel(QWidget *parent, const QColor &color, int phonePx, int padPx, Qt::Alignment alignment)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment | Qt::AlignVCenter);
    QFont font;
    // Pixel sizes keep the text in the same units as the pixel frames that layoutParts computes.
    font.setPixelSize(isPad() ? padPx : phonePx);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    // In the list's viewport a label would paint with the list's text role.
    label->setForegroundRole(QPalette::WindowText);
    label->setAutoFillBackground(false);
    return label;
}

// The row's picture buttons paint their picture themselves (no style
// sheet), so that rows are quick to make and to paint while scrolling.
class PictureButton : public QPushButton
{
public:
    explicit PictureButton(QWidget *parent) : QPushButton(parent)
    {
        setFocusPolicy(Qt::NoFocus);
        setFlat(true);
    }
    void setPictures(const QString &normal, const QString &pressed = {})
    {
        m_normal = picture(normal);
        // Without a pressed picture the held button shows the normal one, so pressing changes
        // nothing visible.
        m_pressed = pressed.isEmpty() ? m_normal : picture(pressed);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The picture is stretched over the button's whole rect.
        p.drawPixmap(rect(), isDown() ? m_pressed : m_normal);
    }

private:
    // Loaded once per name for every row.
    static QPixmap picture(const QString &name)
    {
        // A function-local static shared by all picture buttons; whatever Common::pixmapNamed
        // returns is kept, so each name is loaded at most once and nothing is ever dropped.
        static QHash<QString, QPixmap> cache;
        auto it = cache.constFind(name);
        if (it == cache.cend())
            it = cache.insert(name, Common::pixmapNamed(name));
        return *it;
    }
    QPixmap m_normal, m_pressed;
};

} // namespace

TLibTableViewCell::TLibTableViewCell(const QString &reuseIdentifier, const QRect &frame, TLibDownloadDelegate *delegate,
                                     QWidget *parent)
    : TableViewCell(reuseIdentifier, parent)
{
    LibraryImages::registerImages();
    // The taps look the delegate up each time and skip it if it is gone.
    m_delegate.set(delegate);
    const QColor grey(128, 128, 128);

    m_num = makeLabel(this, QColor(254, 116, 114), 24, 28, Qt::AlignHCenter);
    m_num->setObjectName(QStringLiteral("TLNum"));
    m_title = makeLabel(this, Qt::black, 18, 24, Qt::AlignLeft);
    m_title->setObjectName(QStringLiteral("TLTitle"));
    m_cateName = makeLabel(this, grey, 12, 20, Qt::AlignLeft);
    m_cateName->setObjectName(QStringLiteral("TLCateName"));
    m_openTimes = makeLabel(this, grey, 12, 20, Qt::AlignLeft);
    m_openTimes->setObjectName(QStringLiteral("TLOpenTimes"));

    auto *download = new PictureButton(this);
    download->setPictures(QStringLiteral("Btndownload.png"), QStringLiteral("Btndownload_press.png"));
    m_downLoad = download;
    m_downLoad->setObjectName(QStringLiteral("TLDownLoad"));
    connect(m_downLoad, &QPushButton::clicked, this, &TLibTableViewCell::DownLoad);

    m_ring = new DownloadRingView(this);
    m_ring->setObjectName(QStringLiteral("TLDownloadInd"));
    m_ring->hide();

    m_favor = new PictureButton(this);
    m_favor->setObjectName(QStringLiteral("TLFavor"));
    connect(m_favor, &QPushButton::clicked, this, &TLibTableViewCell::HaveFavor);
    // Gives the favour button its pictures before any item fills the row.
    setFavorSelected(false);

    m_size = makeLabel(this, grey, 8, 10, Qt::AlignRight);
    m_size->setObjectName(QStringLiteral("TLSize"));

    // Geometry is set before layoutParts so the parts are sized from frame; setState then hides
    // the ring and shows the download button.
    setGeometry(frame);
    layoutParts();
    setState(DisplayState::NotDownloaded);
}

void TLibTableViewCell::layoutParts()
{
    const double W = width(), H = height();
    // The number sits in a square 0.094 of the width, centred vertically; a 320×80 row gives a
    // 30×30 box at x=5, y=25.
    const double numSide = 0.094 * W;
    m_num->setGeometry(QRectF(0.015 * W, (H - numSide) / 2, numSide, numSide).toRect());
    const QRectF title(0.125 * W, 0.15 * H, 0.59 * W, 0.38 * H);
    m_title->setGeometry(title.toRect());
    // The album name and the play count share the line under the title, the play count starting
    // where the album name ends.
    const QRectF cateName(0.125 * W, title.bottom(), 0.29 * W, 0.3 * H);
    m_cateName->setGeometry(cateName.toRect());
    m_openTimes->setGeometry(QRectF(cateName.right(), title.bottom(), 0.3 * W, 0.3 * H).toRect());
    // The download box is 0.54H wide and 0.46H high at 0.85W, and the ring gets the same box so
    // one takes the other's place; with H=80 that is 43×37 at y=22.
    const QRectF down(0.85 * W, (H - 0.46 * H) / 2, 0.54 * H, 0.46 * H);
    m_downLoad->setGeometry(down.toRect());
    m_ring->setGeometry(down.toRect());
    // Favour is a 0.46H square at 0.71W, left of the download box.
    m_favor->setGeometry(QRectF(0.71 * W, (H - 0.46 * H) / 2, 0.46 * H, 0.46 * H).toRect());
    layoutSize();
}

// The size sits under the download button, right-aligned to it. Its frame is
// lower than a line of its font and narrow: the font shrinks for a long
// size, and the label grows to a whole line (left and down, within the row),
// so that the size is never cut.
void TLibTableViewCell::layoutSize()
{
    const QRect down = m_downLoad->geometry();
    const QFont font = Common::fittingFont(m_size->text(), isPad() ? 10 : 8, down.width(), 6);
    const QFontMetrics metrics(font);
    // At least as wide as the download box, wider if the text plus one pixel needs it; the right
    // edge stays on the box's right edge, so the label grows leftwards.
    const int w = std::max(down.width(), metrics.horizontalAdvance(m_size->text()) + 1);
    const int h = std::max(qCeil(0.15 * height()), metrics.height());
    // Just under the button, but lifted so it never passes the row's bottom: with H=80 and h=12, a
    // button bottom of 58 gives y=59, one of 70 gives y=68.
    const int y = std::min(down.bottom() + 1, height() - h);
    m_size->setFont(font);
    m_size->setGeometry(down.right() + 1 - w, y, w, h);
}

void TLibTableViewCell::resizeEvent(QResizeEvent *event)
{
    TableViewCell::resizeEvent(event);
    // The layout runs again on every resize, since every frame is a fraction of the row's size.
    layoutParts();
}

TLibTableViewCell::~TLibTableViewCell() = default;

void TLibTableViewCell::fillTexts(const TCateLibMode &item, const QString &rowText, int tag)
{
    m_tag = tag;
    // rowText goes through jsonInt, and the number shown is one more than it gives.
    m_num->setText(QString::number(jsonInt(QJsonValue(rowText)) + 1));
    setFavorSelected(item.favoured());
    m_title->setText(item.libName);
    m_cateName->setText(item.cate3Name);
    m_size->setText(item.fileSize);
    // The size label is laid out again after its text changes, since layoutSize measures that
    // text.
    layoutSize();
    m_openTimes->setText(QStringLiteral("播放:%1").arg(item.openTimes.text()));
}

void TLibTableViewCell::SetShowWithMode(TCateLibMode &item, const QString &rowText, int tag)
{
    fillTexts(item, rowText, tag);
    // This overload writes isDown back into the item, so the list's model keeps the on-disk state
    // found here.
    item.isDown = LibraryFiles::isDownloaded(item);
    setState(item.isDown ? DisplayState::Downloaded : DisplayState::NotDownloaded);
}

void TLibTableViewCell::SetShowWithMode(const TCateLibMode &item, const QString &rowText, bool isDown)
{
    // The tag is taken from rowText itself, so taps report the row number as read from that text.
    fillTexts(item, rowText, int(jsonInt(QJsonValue(rowText))));
    if (item.isDowning)
        setState(DisplayState::Downloading);
    else
        setState(isDown ? DisplayState::Downloaded : DisplayState::NotDownloaded);
}

void TLibTableViewCell::SetCellDownStatus(TCateLibMode &item)
{
    // A download in progress wins, and isDown is left as it is.
    if (item.isDowning) {
        setState(DisplayState::Downloading);
        return;
    }
    item.isDown = LibraryFiles::isDownloaded(item);
    setState(item.isDown ? DisplayState::Downloaded : DisplayState::NotDownloaded);
}

void TLibTableViewCell::SetCellDown(bool downloading)
{
    if (downloading) {
        setState(DisplayState::Downloading);
        return;
    }
    // Sets the state directly, not through setState, so the accessory and the ring's progress are
    // left as they were.
    m_state = DisplayState::NotDownloaded;
    m_ring->hide();
    m_downLoad->show();
}

void TLibTableViewCell::SetDownExpecteToRead(float expected, float received)
{
    m_expected = expected;
    m_received = received;
    // The sizes come from the server's headers: one past 64 bits reads as
    // unknown.
    m_ring->setProgress(Numbers::wholeNumber(expected).value_or(0), Numbers::wholeNumber(received).value_or(0));
}

float TLibTableViewCell::ringProgress() const
{
    // Expected 200 and received 50 give 0.25; received past expected clamps to 1, and an expected
    // size of 0 or less gives 0.
    return m_expected > 0 ? std::clamp(m_received / m_expected, 0.0f, 1.0f) : 0.0f;
}

void TLibTableViewCell::setState(DisplayState state)
{
    m_state = state;
    m_downLoad->setVisible(state == DisplayState::NotDownloaded);
    m_ring->setVisible(state == DisplayState::Downloading);
    if (state != DisplayState::Downloading) {
        // A reused row shows nothing of an earlier item's download.
        m_expected = m_received = 0;
        m_ring->reset();
    }
    // Only the downloaded state shows the disclosure mark.
    setAccessoryType(state == DisplayState::Downloaded ? Accessory::DisclosureIndicator : Accessory::None);
}

void TLibTableViewCell::setFavorSelected(bool selected)
{
    m_favorSelected = selected;
    // The state is also set as the "selected" dynamic property on the button, beside
    // m_favorSelected.
    m_favor->setProperty("selected", selected);
    // The cast holds because the constructor always makes m_favor a PictureButton.
    static_cast<PictureButton *>(m_favor)->setPictures(selected ? QStringLiteral("Btn_favorSelected.png")
                                                                : QStringLiteral("Btn_favor.png"));
}

void TLibTableViewCell::HaveFavor()
{
    // The state flips first, so the delegate gets the state the button now shows.
    setFavorSelected(!m_favorSelected);
    if (TLibDownloadDelegate *d = m_delegate.get())
        d->CollectionLib(m_tag, m_favorSelected);
}

void TLibTableViewCell::DownLoad()
{
    // With no delegate, or one already gone, the tap does nothing.
    if (TLibDownloadDelegate *d = m_delegate.get())
        d->DownLoadLib(m_tag);
}
