/*
 * Builds a grid tile from its frame. The name takes the left band at half the tile's height, and
 * the mark is a square of that height beside it. setChecked later swaps the mark's picture and, if
 * given, the name. The shown picture's file name is kept in an "imageName" property next to the
 * pixmap.
 */
#include "marking/ui/BatchCollectionViewCell.h"

#include "core/ui/Common.h"
#include "marking/ui/AnswerImages.h"
#include "marking/ui/FitWidthLabel.h"
#include "platform/AppSettings.h"

#include <QLabel>

BatchCollectionViewCell::BatchCollectionViewCell(const QRect &frame, QWidget *parent)
    : QWidget(parent), m_imageV(new QLabel(this)), m_nameLabel(new FitWidthLabel(this))
{
    registerAnswerImages();
    setGeometry(frame);
    const double W = frame.width(), H = frame.height();

    // For a 60×30 frame, the name sits at (0, 7.5) and measures 45×15, and the mark is a 15×15
    // square starting at x 45.
    const QRectF nameFrame(0, 0.25 * H, W - 0.5 * H, 0.5 * H);
    m_nameLabel->setObjectName(QStringLiteral("nameLabel"));
    m_nameLabel->setGeometry(nameFrame.toRect());
    m_nameLabel->setText(QStringLiteral("name"));
    m_nameLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont font;
    font.setPixelSize(AppSettings::instance().isPad() ? 24 : 18);
    m_nameLabel->setFont(font);
    QPalette pal = m_nameLabel->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    m_nameLabel->setPalette(pal);

    m_imageV->setObjectName(QStringLiteral("imageV"));
    m_imageV->setGeometry(QRectF(nameFrame.right(), 0.25 * H, 0.5 * H, 0.5 * H).toRect());
    m_imageV->setAlignment(Qt::AlignCenter);
    const QImage off = Common::imageNamed(QStringLiteral("check-off.png"));
    // Scaling to the label's size while keeping the aspect ratio lets a non-square picture fit
    // inside the square.
    m_imageV->setPixmap(
        QPixmap::fromImage(off.scaled(m_imageV->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    m_imageV->setProperty("imageName", QStringLiteral("check-off.png"));
}

void BatchCollectionViewCell::setChecked(bool checked, const std::optional<QString> &name)
{
    const QImage mark = Common::GetYesNoPic(checked);
    m_imageV->setPixmap(
        QPixmap::fromImage(mark.scaled(m_imageV->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    // This records the picture name that matches the checked state, as the constructor does for
    // check-off.png.
    m_imageV->setProperty("imageName", checked ? QStringLiteral("Btn_yes.png") : QStringLiteral("Btn_no.png"));
    if (name) {
        m_nameLabel->setText(*name);
        QPalette pal = m_nameLabel->palette();
        pal.setColor(QPalette::WindowText, Qt::black);
        m_nameLabel->setPalette(pal);
    }
}
