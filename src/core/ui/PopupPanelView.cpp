#include "core/ui/PopupPanelView.h"

#include "core/ui/Common.h"
#include "platform/AppSettings.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

static void registerViewImagesForPopup()
{
    Q_INIT_RESOURCE(view_images);
}

PopupPanelView::PopupPanelView(const QRect &geometry, const QString &dimming, const QString &heading, QWidget *parent)
    : QWidget(parent), m_control(new QPushButton(this)), m_panel(new QWidget(this)), m_table(new QTableWidget(m_panel))
{
    registerViewImagesForPopup();
    setGeometry(geometry);
    const double W = geometry.width(), H = geometry.height();

    m_control->setObjectName(QStringLiteral("dimmingControl"));
    m_control->setGeometry(0, 0, geometry.width(), geometry.height());
    m_control->setFocusPolicy(Qt::NoFocus);
    m_control->setStyleSheet(QStringLiteral("QPushButton { border: none; background: %1; }").arg(dimming));

    m_cframe = QRectF(0.1 * W, 0.19 * H, 0.82 * W, 0.6 * H);
    m_panel->setObjectName(QStringLiteral("panel"));
    m_panel->setGeometry(m_cframe.toRect());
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
    m_table->viewport()->setAutoFillBackground(false);
}

PopupPanelView::~PopupPanelView() = default;
