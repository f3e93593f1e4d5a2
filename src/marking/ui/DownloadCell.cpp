/*
 * A table cell with a white name on the left and a check image at the right end, drawn over a
 * transparent background.
 */
#include "marking/ui/DownloadCell.h"

#include "core/ui/Common.h"
#include "core/ui/MyClass.h"
#include "marking/ui/AnswerImages.h"

#include <QLabel>

DownloadCell::DownloadCell(int style, const QString &reuseIdentifier, const QRect &frame, QWidget *parent)
    : TableViewCell(reuseIdentifier, parent), m_style(style)
{
    registerAnswerImages();
    setAttribute(Qt::WA_OpaquePaintEvent, false); // a clear background
    setGeometry(frame);
    const int W = width(), H = height();
    // The 25 × 25 check sits 30 px from the right edge and is centred vertically, and the name
    // label beside it is W - H - 10 px wide.
    m_check = MyClass::createImageViewWithFrame(QRect(W - 30, (H - 25) / 2, 25, 25),
                                                QStringLiteral("remarkCell_unSelect.png"), this);
    m_check->setObjectName(QStringLiteral("m_checkImageView"));
    // `imageName` records the image on show, and showImage keeps it current.
    m_check->setProperty("imageName", QStringLiteral("remarkCell_unSelect.png"));
    QFont font;
    font.setPixelSize(15);
    m_name =
        MyClass::createLabelWithFrame(QRect(3, 0, W - H - 10, H), Qt::transparent, QString(), 0, Qt::white, font, this);
    m_name->setObjectName(QStringLiteral("studentNameLabel"));
}

void DownloadCell::showImage(const QString &name)
{
    // The image is stretched to the check's size, ignoring its aspect ratio.
    m_check->setPixmap(QPixmap::fromImage(
        Common::imageNamed(name).scaled(m_check->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    m_check->setProperty("imageName", name);
}

void DownloadCell::setChecked(bool checked, const std::optional<QString> &name)
{
    showImage(checked ? QStringLiteral("check-on.png") : QStringLiteral("check-off.png"));
    // Without a name, the label keeps its current text.
    if (name)
        m_name->setText(*name);
}

void DownloadCell::paintEvent(QPaintEvent *)
{
    // Clear: the chooser's panel shows through.
}
