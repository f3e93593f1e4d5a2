/*
 * Builds one tile of a grid of an assignment's children and turns a child's status into what the
 * tile shows. The constructor lays out the picture, name and status labels from the tile height.
 * setWithStuAsmMode asks presentationFor for a Presentation, then sets the status text, its colour
 * and the picture through setPicture, and for finished work adds flower marks. Flowers from the
 * previous call are deleted on each call, so a reused tile never stacks them.
 */
#include "marking/ui/CollectionViewCell.h"

#include "assignments/AsmMode.h"
#include "assignments/StuAsmMode.h"
#include "core/CommonTools.h"
#include "core/ui/Common.h"
#include "core/ui/MyClass.h"

#include <QLabel>

// Q_INIT_RESOURCE cannot be used inside a namespace, so it sits in a file-level function.
static void initTileImages()
{
    Q_INIT_RESOURCE(tile_images);
}

namespace {

void setTextColor(QLabel *label, const QColor &color)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
}

} // namespace

CollectionViewCell::CollectionViewCell(const QRect &frame, QWidget *parent) : QWidget(parent)
{
    // The static is initialised on the first construction only, so both image sets are registered
    // once.
    static const bool registered = [] {
        Common::registerImages();
        initTileImages();
        return true;
    }();
    Q_UNUSED(registered);

    setGeometry(frame);
    const qreal w = frame.width(), h = frame.height();
    // With tile height h, the picture is a 0.8h square at 0.1h on the left, and the name and
    // status each take half the height to the right of x = h. For example, a 200×50 frame gives a
    // picture at (0,5,40,40), a name at (50,0,150,25) and a status at (50,25,150,25).
    m_image = MyClass::createImageViewWithFrame(QRectF(0, 0.1 * h, 0.8 * h, 0.8 * h).toRect(), QString(), this);
    m_image->setScaledContents(false);
    m_image->setAlignment(Qt::AlignCenter);
    m_name = MyClass::createLabelWithFrame(QRectF(h, 0, w - h, 0.5 * h).toRect(), Qt::transparent,
                                           QStringLiteral("name"), 0, Qt::black, Common::pixelFont(10, true), this);
    m_status = MyClass::createLabelWithFrame(QRectF(h, 0.5 * h, w - h, 0.5 * h).toRect(), Qt::transparent, QString(), 0,
                                             Qt::red, Common::pixelFont(12, true), this);
    setGeometry(frame);
}

CollectionViewCell::Presentation CollectionViewCell::presentationFor(const QString &statusId,
                                                                     const QString &assignmentType, bool isLocalExit)
{
    // Local rows match exact text, and any other status, such as "11" or "", gives Unchanged.
    if (isLocalExit) {
        if (statusId == QLatin1String("4"))
            return Presentation::New;
        if (statusId == QLatin1String("5") || statusId == QLatin1String("6"))
            return Presentation::InProgress;
        if (statusId == QLatin1String("7"))
            return Presentation::ToUpload;
        if (statusId == QLatin1String("10") || statusId == QLatin1String("8") || statusId == QLatin1String("9"))
            return Presentation::Finished;
        return Presentation::Unchanged;
    }
    const int status = CommonTools::intValue(statusId);
    const int type = CommonTools::intValue(assignmentType);
    // Numeric rule: status 5 gives New unless the type is 4, in which case it gives None. Status 8
    // or more gives Finished whatever the type.
    if (status >= 4 && status <= 7 && type != 4)
        return Presentation::New;
    if (status >= 8)
        return Presentation::Finished;
    return Presentation::None;
}

void CollectionViewCell::setPicture(const QString &name)
{
    m_picture = name;
    const QImage image = Common::imageNamed(name);
    // A name with no image clears the label. Otherwise the image is fitted inside the label with
    // its aspect ratio kept.
    m_image->setPixmap(image.isNull() ? QPixmap()
                                      : QPixmap::fromImage(image.scaled(m_image->size(), Qt::KeepAspectRatio,
                                                                        Qt::SmoothTransformation)));
}

void CollectionViewCell::setWithStuAsmMode(const StuAsmMode &child, const AsmMode &assignment, bool isLocalExit)
{
    m_name->setText(child.stuName);
    qDeleteAll(m_flowers);
    m_flowers.clear();
    // The status is shown again here because Finished hides it.
    m_status->setVisible(true);

    switch (presentationFor(child.statusId, assignment.assignmentType, isLocalExit)) {
    case Presentation::New:
        m_status->setText(QStringLiteral("新到"));
        setTextColor(m_status, QColor::fromRgbF(1.0f, 0.0f, 0.0f));
        setPicture(QStringLiteral("body_new.png"));
        break;
    case Presentation::InProgress:
        m_status->setText(QStringLiteral("进行中"));
        setTextColor(m_status, QColor::fromRgbF(0.97f, 0.59f, 0.27f));
        setPicture(QStringLiteral("body_process.png"));
        break;
    case Presentation::ToUpload:
        m_status->setText(QStringLiteral("待上传"));
        setTextColor(m_status, QColor::fromRgbF(0.64f, 0.85f, 0.95f));
        setPicture(QStringLiteral("body_commit.png"));
        break;
    case Presentation::Finished: {
        m_status->setText(QString());
        setTextColor(m_status, QColor::fromRgbF(0.56f, 0.77f, 0.0f));
        setPicture(QStringLiteral("body_finish.png"));
        m_status->setVisible(false);
        // The score is clamped to 0..5, so "7" gives five flowers and a negative score gives none.
        // The 9-pixel marks start at the status label's position, 5 px lower, and are 10 px apart.
        const int flowers = std::clamp(CommonTools::intValue(child.score), 0, kMaxFlowers);
        for (int i = 0; i < flowers; ++i) {
            QLabel *mark = MyClass::createImageViewWithFrame(
                QRect(m_status->x() + 10 * i, m_status->y() + 5, kFlowerSide, kFlowerSide),
                QStringLiteral("flower.png"), this);
            mark->setObjectName(QStringLiteral("flowerMark"));
            m_flowers.append(mark);
        }
        break;
    }
    case Presentation::None:
        m_status->setText(QString());
        setPicture(QStringLiteral("body_.png"));
        break;
    // The name and the cleared flowers still change here. Only the text, colour and picture are
    // kept.
    case Presentation::Unchanged:
        break;
    }
    // Both labels are raised above widgets created after them, such as the flowers.
    m_status->raise();
    m_image->raise();
}
