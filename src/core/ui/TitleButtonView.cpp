/*
 * Builds a navigation-bar title from four children: a click-through button holding the text label,
 * a sibling arrow label, and a flat button on top that takes every click. Title() sets the text,
 * measures it and lays the other three out around it, centring text plus arrow in the view. A
 * click on the top button flips the selected flag and then calls the delegate's showview, if there
 * is one.
 */
#include "core/ui/TitleButtonView.h"

#include "core/ui/Common.h"
#include "core/ui/TitleButtonViewDelegate.h"
#include "platform/AppSettings.h"

#include <QLabel>
#include <QPushButton>
#include <cmath>

// Q_INIT_RESOURCE cannot be used inside a namespace, so the registration stays at file scope.
static int registerViewImages()
{
    Q_INIT_RESOURCE(view_images);
    return 1;
}

namespace {

int titlePointSize()
{
    return AppSettings::instance().isPad() ? 24 : 18;
}

} // namespace

QFont TitleButtonView::titleFont()
{
    QFont font(QStringLiteral("Helvetica Neue"));
    font.setBold(true);
    font.setPixelSize(titlePointSize());
    return font;
}

TitleButtonView::TitleButtonView(const QRect &frame, TitleButtonViewDelegate *delegate, QWidget *parent)
    : QWidget(parent), m_title(new QPushButton(this)), m_titleText(new QLabel(m_title)), m_down(new QLabel(this)),
      m_btn(new QPushButton(this))
{
    // A function-local static runs the registration only for the first view constructed.
    static const int once = registerViewImages();
    Q_UNUSED(once);
    setGeometry(frame);
    setDelegate(delegate);
    const int W = frame.width(), H = frame.height();

    m_title->setObjectName(QStringLiteral("Title"));
    m_title->setGeometry(0, 0, W, H);
    m_title->setFlat(true);
    m_title->setFocusPolicy(Qt::NoFocus);
    m_title->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    // Clicks pass through the title to the tap area.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_titleText->setObjectName(QStringLiteral("TitleText"));
    m_titleText->setGeometry(0, 0, W, H);
    m_titleText->setAlignment(Qt::AlignCenter);
    m_titleText->setTextFormat(Qt::PlainText); // a class name is text, never markup
    m_titleText->setFont(titleFont());
    m_titleText->setStyleSheet(QStringLiteral("QLabel { color: white; background: transparent; }"));

    // The arrow sits just right of the title's text; it is a sibling of the
    // title button so that it is not clipped by the button's bounds.
    const QImage arrow = Common::imageNamed(QStringLiteral("Pic_down.png"));
    m_down->setObjectName(QStringLiteral("down"));
    m_down->setScaledContents(true);
    m_down->setPixmap(QPixmap::fromImage(arrow));
    // Without the image, the arrow still gets a 20 by 20 box.
    m_down->setGeometry(0, 0, arrow.isNull() ? 20 : arrow.width(), arrow.isNull() ? 20 : arrow.height());
    m_down->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_btn->setObjectName(QStringLiteral("btn"));
    m_btn->setGeometry(0, 0, W, H);
    m_btn->setFlat(true);
    m_btn->setFocusPolicy(Qt::NoFocus);
    m_btn->setCursor(Qt::PointingHandCursor);
    m_btn->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    // Keeps the tap area above the title and arrow so that it takes the clicks over them.
    m_btn->raise();
    connect(m_btn, &QPushButton::clicked, this, &TitleButtonView::ShowView);
}

TitleButtonView::~TitleButtonView() = default;

void TitleButtonView::Title(const QString &text)
{
    m_titleText->setText(text);
    const int W = width(), H = height();
    QFont measure;
    measure.setPixelSize(titlePointSize());
    const QSizeF size = Common::getSizeFor(text, float(W), measure);
    const double w = size.width(), h = size.height();
    // Text and the 20-wide arrow together, w + 20 wide, are centred: with W = 320 and w = 100, x =
    // 100, the arrow spans 200 to 220 and the tap area 100 to 220, centred on 160.
    const double x = W / 2.0 - w / 2.0 - 10;
    const double y = H / 2.0 - h / 2.0;
    m_title->setGeometry(QRectF(x, y, w, h).toRect());
    // The label is the title button's child, so it sits at the button's origin.
    m_titleText->setGeometry(QRectF(0, 0, w, h).toRect());
    // A 20 by 20 arrow, vertically centred on the text, whatever the image's size.
    m_down->setGeometry(QRectF(x + w, y + h / 2.0 - 10, 20, 20).toRect());
    m_btn->setGeometry(QRectF(x, 0, w + 20, H).toRect());
    m_btn->raise();
}

void TitleButtonView::ShowView()
{
    // The flag flips before the delegate is called, so isSelected already gives the new state
    // inside showview.
    m_selected = !m_selected;
    if (TitleButtonViewDelegate *d = delegate())
        d->showview();
}

TitleButtonViewDelegate *TitleButtonView::delegate() const
{
    return m_delegate.get();
}

void TitleButtonView::setDelegate(TitleButtonViewDelegate *delegate)
{
    m_delegate.set(delegate);
}

QString TitleButtonView::text() const
{
    return m_titleText->text();
}
