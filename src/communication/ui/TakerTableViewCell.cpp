/*
 * Lays out one picker row and fills it. A square portrait is inset by a tenth of the row height,
 * and a plain-text name label takes the rest of the width; both are placed once, from the frame
 * given at construction. ShowWithMode fills the labels from a StuMode and can be called again on
 * the same cell, which is how refreshok updates rows in place.
 */
#include "communication/ui/TakerTableViewCell.h"

#include "core/ui/Common.h"
#include "core/ui/ImageBinding.h"
#include "platform/AppSettings.h"

#include <QLabel>

static int registerChatImages()
{
    Q_INIT_RESOURCE(chat_images);
    return 1;
}

TakerTableViewCell::TakerTableViewCell(const QRect &frame, QWidget *parent) : QWidget(parent)
{
    // The function-local static means the chat_images resource is registered only once per
    // process, before the first cell loads "icon02.png" from it.
    static const int once = registerChatImages();
    Q_UNUSED(once);
    setGeometry(frame);
    const double w = frame.width(), h = frame.height();
    TaPicIconview = new QLabel(this);
    TaPicIconview->setObjectName(QStringLiteral("TaPicIconview"));
    TaPicIconview->setGeometry(QRectF(0.1 * h, 0.1 * h, 0.8 * h, 0.8 * h).toRect());
    TaPicIconview->setScaledContents(true);
    TaName = new QLabel(this);
    TaName->setObjectName(QStringLiteral("TaName"));
    TaName->setGeometry(QRectF(h, 0.1 * h, w - 1.1 * h, 0.8 * h).toRect());
    TaName->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    TaName->setTextFormat(Qt::PlainText); // a name from the server is text, never markup
    TaName->setStyleSheet(QStringLiteral("QLabel { color: black; background: transparent; }"));
    QFont font;
    font.setPixelSize(AppSettings::instance().isPad() ? 24 : 18);
    TaName->setFont(font);
    // Presses pass through the cell to the table underneath, which turns them into cellClicked.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TakerTableViewCell::ShowWithMode(const QSharedPointer<StuMode> &stu)
{
    // A null child leaves the labels as they were.
    if (!stu)
        return;
    const QString url = stu->portraitUrl;
    if (url.isEmpty()) {
        ImageBinding::unbind(TaPicIconview);
        TaPicIconview->setPixmap(Common::pixmapNamed(QStringLiteral("icon02.png")));
    } else {
        ImageBinding::setImage(TaPicIconview, url);
    }
    TaName->setText(stu->studentName);
}
