#include "communication/ui/MessageTypeView.h"

#include "platform/Dispatch.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTableWidget>
#include <QVariantAnimation>

namespace {

// The largest pixel size up to `px` at which `text` fits `width`.
QFont shrunkFont(const QString &text, int px, int width)
{
    QFont font;
    font.setPixelSize(px);
    while (px > 6 && QFontMetrics(font).horizontalAdvance(text) > width)
        font.setPixelSize(--px);
    return font;
}

} // namespace

MessageTypeView::MessageTypeView(const QRect &frame, MessageTypeDelegate *delegate, const QStringList &items,
                                 QWidget *parent)
    : PopupPanelView(QRect(QPoint(0, 0), frame.size()), QStringLiteral("rgba(128, 128, 128, 204)"),
                     QStringLiteral("请选择类别"), parent),
      m_items(items)
{
    setObjectName(QStringLiteral("MessageTypeView"));
    setDelegate(delegate);
    connect(dimmingControl(), &QPushButton::clicked, this, &MessageTypeView::removeSelf);

    QWidget *panel = this->panel();
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, panel->width(), panel->height()), 15, 15);
    panel->setMask(QRegion(rounded.toFillPolygon().toPolygon()));

    const QRectF cframe = this->cframe();
    const double rowHeight = this->rowHeight();
    heading()->setObjectName(QStringLiteral("title"));
    heading()->setGeometry(QRectF(0, 0, cframe.width(), rowHeight).toRect());

    QTableWidget *table = this->table();
    table->setObjectName(QStringLiteral("CATableView"));
    table->setGeometry(QRectF(0, rowHeight, cframe.width(), cframe.height() - rowHeight).toRect());
    table->setColumnCount(1);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->setRowCount(int(m_items.size()));
    const int width = int(cframe.width());
    for (int row = 0; row < m_items.size(); ++row) {
        auto *label = new QLabel;
        label->setObjectName(QStringLiteral("item"));
        label->setTextFormat(Qt::PlainText);
        label->setText(m_items.at(row));
        label->setAlignment(Qt::AlignCenter);
        label->setFont(shrunkFont(m_items.at(row), 17, width));
        label->setStyleSheet(QStringLiteral("QLabel { color: rgb(254, 116, 114); background: transparent; }"));
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        table->setCellWidget(row, 0, label);
        table->setRowHeight(row, qRound(rowHeight));
    }
    connect(table, &QTableWidget::cellClicked, this, [this](int row, int) { didSelectRow(row); });
}

MessageTypeView::~MessageTypeView() = default;

void MessageTypeView::didSelectRow(int row)
{
    if (m_closing || row < 0 || row >= m_items.size())
        return;
    if (MessageTypeDelegate *d = delegate())
        d->ChoseMessageType(m_items.at(row));
    removeSelf();
}

void MessageTypeView::removeSelf()
{
    if (m_closing)
        return;
    m_closing = true;
    // The veil and the panel shrink together: drawn from a picture of both.
    m_snapshot = grab();
    for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        child->hide();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *shrink = new QVariantAnimation(this);
    shrink->setStartValue(1.0);
    shrink->setEndValue(0.1);
    shrink->setDuration(Dispatch::scaled(kCloseMs));
    connect(shrink, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_scale = value.toDouble();
        update();
    });
    connect(shrink, &QVariantAnimation::finished, this, [this] {
        hide();
        deleteLater();
    });
    shrink->start(QAbstractAnimation::DeleteWhenStopped);
}

void MessageTypeView::paintEvent(QPaintEvent *event)
{
    if (!m_closing) {
        PopupPanelView::paintEvent(event);
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre = QRectF(rect()).center();
    p.translate(centre);
    p.scale(m_scale, m_scale);
    p.translate(-centre);
    p.drawPixmap(0, 0, m_snapshot);
}
