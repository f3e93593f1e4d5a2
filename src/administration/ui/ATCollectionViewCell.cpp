/*
 * Builds a square attendance tile: a portrait inset 10 px from each side, a 20 px white name strip
 * along the bottom, and a badge in the top-right corner that starts hidden. SetStateATInfo fills
 * all three parts. The badge appears only when Attendance::badgeImage returns a name for the
 * status.
 */
#include "administration/ui/ATCollectionViewCell.h"

#include "administration/Attendance.h"
#include "administration/ui/AdministrationImages.h"
#include "administration/ui/PortraitView.h"
#include "core/ui/Common.h"

#include <QLabel>

ATCollectionViewCell::ATCollectionViewCell(double side, QWidget *parent)
    : QWidget(parent), m_side(side), m_image(new QLabel(this)), m_badge(new QLabel(this)), m_text(new QLabel(this))
{
    // The images must be registered before the sample badge below is looked up.
    AdministrationImages::registerImages();
    const double S = side;
    resize(QSizeF(S, S).toSize());
    m_image->setObjectName(QStringLiteral("ATImgView"));
    m_image->setScaledContents(true);
    m_image->setGeometry(QRectF(10, 0, S - 20, S - 20).toRect());

    m_text->setObjectName(QStringLiteral("ATText"));
    m_text->setGeometry(QRectF(0, S - 20, S, 20).toRect());
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setTextFormat(Qt::PlainText); // a child's name is text, never markup
    m_text->setStyleSheet(QStringLiteral("QLabel { background: white; }"));
    QFont font;
    font.setPixelSize(12);
    m_text->setFont(font);

    m_badge->setObjectName(QStringLiteral("ATStuView"));
    m_badge->setScaledContents(true);
    const QImage sample = Common::GetPicWithName(QStringLiteral("Pic_daoyuan"), 0, float((S - 20) / 2));
    // The badge is sized from a sample picture scaled to half the portrait's width. If the picture
    // fails to load, a square of that size is used instead; for example, side 92 gives a 36 × 36
    // badge at x = 56.
    const QSizeF badge = sample.isNull() ? QSizeF((S - 20) / 2, (S - 20) / 2) : QSizeF(sample.size());
    m_badge->setGeometry(QRectF(S - badge.width(), 0, badge.width(), badge.height()).toRect());
    m_badge->hide();
}

void ATCollectionViewCell::SetStateATInfo(const QString &name, const QString &iconUrl, qint64 status)
{
    const double S = m_side;
    m_text->setText(name);
    PortraitView::show(m_image, iconUrl, QRectF(10, 0, S - 20, S - 20), S);
    const QString badge = Attendance::badgeImage(status);
    // The badge name is stored as a property even when it is empty.
    m_badge->setProperty("imageName", badge);
    if (badge.isEmpty()) {
        m_badge->hide();
        return;
    }
    m_badge->setPixmap(Common::pixmapNamed(badge));
    m_badge->show();
    // Keeps the badge above the portrait.
    m_badge->raise();
}
