/*
 * Builds a chooser row with a white name label and a fixed check-mark image on a see-through
 * background.
 */
#include "marking/ui/ComitCell.h"

#include "core/ui/MyClass.h"
#include "marking/ui/AnswerImages.h"
#include "marking/ui/FitWidthLabel.h"

#include <QLabel>

ComitCell::ComitCell(int style, const QString &reuseIdentifier, const QRect &frame, QWidget *parent)
    : TableViewCell(reuseIdentifier, parent), m_style(style)
{
    registerAnswerImages();
    setAttribute(Qt::WA_OpaquePaintEvent, false); // a clear background
    // The frame is set first because creat() sizes its children from the width and height.
    setGeometry(frame);
    creat();
}

void ComitCell::creat()
{
    // m_check serves as the built flag, so creat() builds the content at most once.
    if (m_check)
        return;
    const int W = width(), H = height();
    m_name = new FitWidthLabel(this);
    m_name->setObjectName(QStringLiteral("m_nameLabel"));
    // The name stops W-H-20 along, leaving room for the 25-pixel check mark at W-40.
    m_name->setGeometry(15, 0, W - H - 20, H);
    m_name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont font;
    font.setPixelSize(15);
    m_name->setFont(font);
    QPalette pal = m_name->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    m_name->setPalette(pal);

    m_check =
        MyClass::createImageViewWithFrame(QRect(W - 40, (H - 25) / 2, 25, 25), QStringLiteral("check-on.png"), this);
    m_check->setObjectName(QStringLiteral("m_checkImageView"));
    m_check->setProperty("imageName", QStringLiteral("check-on.png"));
}

void ComitCell::paintEvent(QPaintEvent *)
{
    // Clear: the chooser's panel shows through.
}
