/*
 * Lays out a task header from top to bottom. A full-width title button holds the type icon, the
 * title, the time line and the fold arrow. Below it come a text strip and an attachment strip when
 * unfolded, then a row of flower buttons. Clicking the title calls FoldBtn, which flips m_folded,
 * deletes or rebuilds the two strips, turns the arrow and calls layoutRows. layoutRows places the
 * score row under the last strip present and resizes the view, and heightChanged then tells the
 * owner. showScore sets which flowers are lit and, through m_takesTouches and mouse transparency,
 * whether a tap emits flowerTapped.
 */
#include "marking/ui/MarkingHeaderView.h"

#include "assignments/TaskTitle.h"
#include "core/ui/Common.h"
#include "marking/MarkingConversation.h"
#include "marking/ui/MarkingImages.h"

#include <QLabel>
#include <QPushButton>
#include <QTransform>
#include <QVariantAnimation>

namespace {

// Only the type texts "5", "4" and "6" have a picture. Any other type gives an empty name, and
// SetTask then clears the icon.
QString typeIcon(const QString &type)
{
    if (type == QLatin1String("5"))
        return QStringLiteral("Pic_doself.png");
    if (type == QLatin1String("4"))
        return QStringLiteral("Pic_boardCast.png");
    if (type == QLatin1String("6"))
        return QStringLiteral("Pic_parentHelp.png");
    return {};
}

} // namespace

MarkingHeaderView::MarkingHeaderView(int width, QWidget *parent)
    : TableViewCell(QStringLiteral("TaskView"), parent), m_width(width), m_detail(new QPushButton(this)),
      m_icon(new QLabel(m_detail)), m_title(new QLabel(m_detail)), m_time(new QLabel(m_detail)),
      m_fold(new QLabel(m_detail)), m_score(new QWidget(this))
{
    MarkingImages::registerImages();
    // The assignment's name comes from the server: never markup. The time
    // line is ours, two colours drawn from escaped text (SetTask).
    m_title->setTextFormat(Qt::PlainText);
    // Rich text lets the time line use two colours in one label.
    m_time->setTextFormat(Qt::RichText);
    setObjectName(QStringLiteral("TaskView"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);

    m_detail->setObjectName(QStringLiteral("TaskDetailView"));
    m_detail->setGeometry(0, 0, width, titleHeight);
    m_detail->setFocusPolicy(Qt::NoFocus);
    m_detail->setStyleSheet(QStringLiteral("QPushButton { border: none; background: white; }"));
    connect(m_detail, &QPushButton::clicked, this, &MarkingHeaderView::FoldBtn);

    const int iconSide = titleHeight - 20;
    m_icon->setObjectName(QStringLiteral("ImageView"));
    // The icon is titleHeight minus 20 on each side, leaving 10 above and below. For example, a
    // titleHeight of 80 gives a 60-pixel icon, with labels starting at x 70, 20 pixels high, at y
    // 15 and y 40.
    m_icon->setGeometry(5, 10, iconSide, iconSide);
    m_icon->setScaledContents(true);
    const int x = iconSide + 10;
    const int labelWidth = width - 10 - iconSide - 30;
    const int labelHeight = iconSide / 3;
    m_title->setObjectName(QStringLiteral("TaskTitle"));
    m_title->setGeometry(x, 15, labelWidth, labelHeight);
    m_title->setFont(Common::pixelFont(18));
    m_title->setStyleSheet(QStringLiteral("QLabel { color: black; }"));
    m_title->setText(QStringLiteral("任务标题"));
    m_time->setObjectName(QStringLiteral("TaskCreateTime"));
    m_time->setGeometry(x, labelHeight + 20, labelWidth, labelHeight);
    m_time->setFont(Common::pixelFont(14));
    m_time->setStyleSheet(QStringLiteral("QLabel { color: rgb(143, 195, 31); }"));
    m_time->setText(QStringLiteral("发布时间"));
    const QImage arrow = MarkingImages::image(QStringLiteral("expandableImage.png"));
    m_fold->setObjectName(QStringLiteral("FoldButton"));
    // The arrow keeps a 10-pixel right margin and its top sits at 15 plus labelHeight, level with
    // the time line.
    m_fold->setGeometry(width - 10 - arrow.width(), 15 + labelHeight, arrow.width(), arrow.height());
    m_fold->setPixmap(QPixmap::fromImage(arrow));
    // The labels let clicks through, so a click anywhere on the title reaches m_detail and folds.
    for (QLabel *label : {m_icon, m_title, m_time, m_fold})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_score->setObjectName(QStringLiteral("ScoreView"));
    m_score->setAutoFillBackground(true);
    m_score->setPalette(palette);
    for (int i = 0; i < MarkingConversation::kFlowers; ++i) {
        auto *flower = new QPushButton(m_score);
        flower->setObjectName(QStringLiteral("flower%1").arg(i));
        // Each flower is 30 wide with a 3-pixel gap, starting at x 150; flower i starts at x 150
        // plus 33 times i.
        flower->setGeometry(150 + 33 * i, 0, 30, 30);
        flower->setFocusPolicy(Qt::NoFocus);
        flower->setProperty("tag", i);
        flower->setCheckable(false);
        connect(flower, &QPushButton::clicked, this, [this, i] {
            // Checked at click time, so a showScore call that disables taps also stops any click
            // that still arrives.
            if (m_takesTouches)
                Q_EMIT flowerTapped(i);
        });
        m_flowers.append(flower);
    }
    // The flowers start unlit and tappable, and the score row starts right under the title.
    showScore(0, true);
    layoutRows();
}

void MarkingHeaderView::SetTask(const AsmMode &task)
{
    const QString icon = typeIcon(task.assignmentType);
    // An empty name sets an empty pixmap, which removes any icon from an earlier task.
    m_icon->setPixmap(icon.isEmpty() ? QPixmap() : Common::pixmapNamed(icon));
    m_title->setText(task.assignmentName);
    // "发布:" and the publishing date light grey, the rest in the label's colour.
    m_time->setText(TaskTitle::publishMarkup(TaskTitle::publishLine(task)));
}

void MarkingHeaderView::showScore(int count, bool enabled)
{
    // Flowers with an index below litCount are lit. For example, a litCount of 2 lights indexes 0
    // and 1 and leaves the rest off.
    const int litCount = MarkingConversation::litFlowers(count);
    for (int i = 0; i < m_flowers.size(); ++i) {
        QPushButton *flower = m_flowers.at(i);
        const bool lit = i < litCount;
        // isLit reads back this property rather than the picture.
        flower->setProperty("lit", lit);
        flower->setIcon(
            QIcon(MarkingImages::pixmap(lit ? QStringLiteral("flower-on.png") : QStringLiteral("flower-off.png"))));
        flower->setIconSize(QSize(30, 30));
        flower->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
        // Flowers that take no touches still show the score as given: they
        // are drawn as enabled buttons, and taps pass them by.
        flower->setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
    }
    m_takesTouches = enabled;
}

bool MarkingHeaderView::isLit(int index) const
{
    // value() gives null for an index out of range, so such an index is never lit.
    return m_flowers.value(index) && m_flowers.at(index)->property("lit").toBool();
}

void MarkingHeaderView::FoldBtn()
{
    m_folded = !m_folded;
    if (m_folded) {
        // Deleting the attachment strip also deletes the box it holds as a child; deleting null is
        // a no-op.
        delete m_text;
        delete m_attach;
        m_text = m_attach = nullptr;
    } else {
        // The question text is not loaded on this screen: its area stays empty.
        m_text = new QWidget(this);
        m_text->setObjectName(QStringLiteral("TextView"));
        m_text->setGeometry(0, titleHeight, m_width, 10);
        // The box below, in a strip 10 higher, as the hub shows it.
        m_attach = new QWidget(this);
        m_attach->setObjectName(QStringLiteral("AttachView"));
        // Each unfold asks for a fresh box at the current width; without a source or a box, the
        // strip is just 10 high.
        QWidget *box = m_resourceSource ? m_resourceSource(m_width) : nullptr;
        int boxBottom = 0;
        if (box) {
            box->setParent(m_attach);
            box->show();
            // For example, a box whose bottom is at 119 gives 120, so the strip is 130 high at y
            // titleHeight plus 10.
            boxBottom = box->geometry().bottom() + 1;
        }
        m_attach->setGeometry(0, titleHeight + 10, m_width, boxBottom + 10);
        m_text->show();
        m_attach->show();
    }
    // The arrow rests at 0 when folded and turns to π when unfolded.
    rotateArrow(m_folded ? 0 : M_PI);
    layoutRows();
    Q_EMIT heightChanged();
}

void MarkingHeaderView::rotateArrow(qreal angle)
{
    const QImage arrow = MarkingImages::image(QStringLiteral("expandableImage.png"));
    // The animation starts from the previous target angle and m_angle takes the new one at once,
    // so a second tap before the end starts from the earlier target.
    auto *turn = new QVariantAnimation(this);
    turn->setDuration(200);
    turn->setStartValue(m_angle);
    turn->setEndValue(angle);
    connect(turn, &QVariantAnimation::valueChanged, m_fold, [this, arrow](const QVariant &value) {
        QTransform t;
        t.rotateRadians(value.toReal());
        // Each frame rotates the original image, not the previous frame, so repeated turns do not
        // blur the arrow.
        m_fold->setPixmap(QPixmap::fromImage(arrow.transformed(t, Qt::SmoothTransformation)));
    });
    m_angle = angle;
    // The animation deletes itself when it ends or is stopped.
    turn->start(QAbstractAnimation::DeleteWhenStopped);
}

void MarkingHeaderView::layoutRows()
{
    int y = titleHeight;
    if (m_text)
        y = m_text->geometry().bottom() + 1;
    // The attachment strip is checked last because it lies below the text strip. With titleHeight
    // 80 and the strips above, the text strip ends at 89, the attachment strip at 219, and the
    // score row starts at 220.
    if (m_attach)
        y = m_attach->geometry().bottom() + 1;
    m_score->setGeometry(0, y, m_width, scoreHeight);
    // The view's height always ends right at the bottom of the score row, which heightChanged lets
    // the owner read.
    resize(m_width, y + scoreHeight);
}
