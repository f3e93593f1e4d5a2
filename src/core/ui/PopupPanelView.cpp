/*
 * Builds the base pop-up: a full-size dimming button, a panel laid out as fractions of the view's
 * size with a background picture, a heading label, and a bare table that subclasses fill. Closing
 * goes through shrinkAway(), which snapshots the whole view, hides its children and lets
 * paintEvent() draw that snapshot ever smaller until the view deletes itself. m_shrinking switches
 * paintEvent() between normal painting and the scaled snapshot.
 */
#include "core/ui/PopupPanelView.h"

#include "core/ui/Common.h"
#include "platform/AppSettings.h"
#include "platform/Dispatch.h"
#include "platform/ui/InputGate.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTableWidget>
#include <QVariantAnimation>

static void registerViewImagesForPopup()
{
    // Registers the view_images Qt resource collection; it runs on every construction, before the
    // background picture is looked up.
    Q_INIT_RESOURCE(view_images);
}

PopupPanelView::PopupPanelView(const QRect &geometry, const QString &dimming, const QString &heading, QWidget *parent)
    : QWidget(parent), m_control(new QPushButton(this)), m_panel(new QWidget(this)), m_table(new QTableWidget(m_panel))
{
    registerViewImagesForPopup();
    setGeometry(geometry);
    const double W = geometry.width(), H = geometry.height();

    m_control->setObjectName(QStringLiteral("dimmingControl"));
    // The dimming button is created first, so the panel made after it lies above it and receives
    // taps inside its frame.
    m_control->setGeometry(0, 0, geometry.width(), geometry.height());
    m_control->setFocusPolicy(Qt::NoFocus);
    m_control->setStyleSheet(QStringLiteral("QPushButton { border: none; background: %1; }").arg(dimming));

    // Example: a 400 x 1000 view gives a panel at (40, 190) sized 328 x 600, so rowHeight() is 72.
    m_cframe = QRectF(0.1 * W, 0.19 * H, 0.82 * W, 0.6 * H);
    m_panel->setObjectName(QStringLiteral("panel"));
    m_panel->setGeometry(m_cframe.toRect());
    // Unhandled presses inside the panel stop here instead of reaching this view.
    m_panel->setAttribute(Qt::WA_NoMousePropagation);
    auto *background = new QLabel(m_panel);
    background->setGeometry(0, 0, m_panel->width(), m_panel->height());
    background->setScaledContents(true);
    background->setPixmap(Common::pixmapNamed(QStringLiteral("Bg_pop.png")));
    background->lower(); // under the heading and the table

    m_heading = new QLabel(heading, m_panel);
    QFont headingFont;
    headingFont.setPixelSize(AppSettings::instance().isPad() ? 24 : 18);
    m_heading->setFont(headingFont);
    m_heading->setAlignment(Qt::AlignCenter);
    m_heading->setStyleSheet(QStringLiteral("QLabel { color: white; background: transparent; border-radius: 10px; }"));

    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    m_table->setShowGrid(false);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setStyleSheet(QStringLiteral("QTableWidget { background: transparent; }"));
    // With the table and its viewport transparent, the background picture shows through the rows.
    m_table->viewport()->setAutoFillBackground(false);
    // Its rows take no tap she made before she could see them.
    InputGate::followShowing(this);
}

PopupPanelView::~PopupPanelView() = default;

QLabel *PopupPanelView::checkMark(bool checked)
{
    // It is returned without a parent; whoever puts it into a cell takes ownership.
    auto *check = new QLabel;
    check->setObjectName(QStringLiteral("check"));
    check->setAlignment(Qt::AlignCenter);
    const QImage mark = Common::GetYesNoPic(checked);
    check->setPixmap(QPixmap::fromImage(mark.scaled(14, 14, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    check->setProperty("checked", checked);
    check->setAttribute(Qt::WA_TransparentForMouseEvents);
    return check;
}

void PopupPanelView::roundPanel(double radius)
{
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, m_panel->width(), m_panel->height()), radius, radius);
    // The mask is a polygon region, so the corners are clipped hard, without anti-aliasing.
    m_panel->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
}

void PopupPanelView::shrinkAway(int ms)
{
    // A second call while closing is ignored, so only one animation and one deleteLater ever run.
    if (m_shrinking)
        return;
    m_shrinking = true;
    // It goes from now: the picture below takes its time on a busy machine.
    InputGate::goesAway(this);
    // The veil and the panel shrink together: drawn from a picture of both.
    m_snapshot = grab();
    // The snapshot was taken while the children were still visible; once they are hidden, only
    // paintEvent's scaled picture is seen.
    for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        child->hide();
    auto *shrink = new QVariantAnimation(this);
    shrink->setStartValue(1.0);
    shrink->setEndValue(0.1);
    shrink->setDuration(Dispatch::scaled(ms));
    connect(shrink, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_scale = value.toDouble();
        update();
    });
    connect(shrink, &QVariantAnimation::finished, this, [this] {
        hide();
        deleteLater();
    });
    // The animation deletes itself when it stops, after its finished handler has hidden the view
    // and scheduled its deletion.
    shrink->start(QAbstractAnimation::DeleteWhenStopped);
}

void PopupPanelView::paintEvent(QPaintEvent *event)
{
    if (!m_shrinking) {
        QWidget::paintEvent(event);
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The snapshot is scaled about the centre: for a 400 x 1000 view at m_scale 0.5 it is drawn
    // 200 x 500 with its corner at (100, 250).
    const QPointF centre = QRectF(rect()).center();
    p.translate(centre);
    p.scale(m_scale, m_scale);
    p.translate(-centre);
    p.drawPixmap(0, 0, m_snapshot);
}
