/*
 * Builds and fills one row of the assignment list. The constructor lays out every label, the
 * download button and the hidden progress ring once, scaling positions from a 360-wide layout by
 * the frame's width. setCellWithAsm fills texts and the icon from AsmList::rowLook.
 * SetCellDownStatus chooses between the ring, the button and the disclosure arrow, and
 * SetDownExpecteToRead feeds the ring. The tag kept by setCellWithAsm is what BtnClick hands to
 * the delegate's DownLoadAsm; the delegate is held through a WeakDelegate.
 */
#include "assignments/ui/TaskListTableViewCell.h"

#include "assignments/AsmList.h"
#include "assignments/QuestionPackage.h"
#include "core/ui/Common.h"
#include "core/ui/MyClass.h"
#include "platform/WholeNumber.h"
#include "platform/AppSettings.h"
#include "platform/ui/DownloadRingView.h"

#include <QDateTime>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSequentialAnimationGroup>

namespace {

QColor rgb(double r, double g, double b)
{
    // Components run from 0 to 1, not 0 to 255.
    return QColor::fromRgbF(float(r), float(g), float(b));
}

// A label no lower than its font's line, so small rows do not cut glyphs.
void fitHeight(QLabel *label)
{
    const int line = label->fontMetrics().height();
    // Only grows a label: one taller than the line keeps its height. For example, an 11-pixel
    // label with a 16-pixel line becomes 16 tall.
    if (label->height() < line)
        label->resize(label->width(), line);
}

} // namespace

TaskListTableViewCell::TaskListTableViewCell(const QString &reuseIdentifier, const QRect &frame,
                                             AsmDownloadDelegate *delegate)
    : TableViewCell(reuseIdentifier)
{
    setGeometry(frame);
    m_delegate.set(delegate);
    const double w = frame.width();
    const double h = frame.height();
    // For example, a 720-wide row gives s = 2, so the 35×40 icon becomes 70×80.
    const double s = w / 360.0;
    m_fontSize = AppSettings::instance().isPad() ? 22 : 15;
    const QColor clear(Qt::transparent);
    const QColor grey = rgb(0.56, 0.56, 0.56);

    // Vertically centred on the next line. With h = 60 and s = 1, the icon is 35×40 at x 12, and
    // its top becomes 30 − 20 = 10.
    QRect icon(int(h / 5), int(h / 4), int(35 * s), int(40 * s));
    icon.moveTop(int(h / 2 - icon.height() / 2.0));
    typeImageV = MyClass::createImageViewWithFrame(icon, QString(), this);

    // At s = 1 the name starts at x 65 and is 160 wide and 26 high.
    const QRect name(int(65 * s), icon.top(), int(160 * s), int(80 * s / 3));
    nameLabel =
        MyClass::createLabelWithFrame(name, clear, QString(), 0, Qt::black, Common::pixelFont(m_fontSize), this);

    // QRect::bottom is top + height − 1, hence the + 1 to start just below the name.
    const int countY = name.bottom() + 1;
    commitedLabel =
        MyClass::createLabelWithFrame(QRect(name.x(), countY, 60, int(11 * s)), clear, QStringLiteral("提交(0)"), 0,
                                      rgb(0.91, 0.55, 0.36), Common::pixelFont(13), this);
    // Starts 5 pixels to the right of the committed label.
    correctedLabel =
        MyClass::createLabelWithFrame(QRect(commitedLabel->geometry().right() + 1 + 5, countY, 60, int(11 * s)), clear,
                                      QStringLiteral("批改(0)"), 0, rgb(0.06, 0.70, 0.85), Common::pixelFont(13), this);
    // Same place as the committed label. After setCellWithAsm, either this label or the two counts
    // are visible, never both.
    advanceTime =
        MyClass::createLabelWithFrame(QRect(name.x(), countY, 60, int(11 * s)), clear, QStringLiteral("预发布"), 0,
                                      QColor(Qt::lightGray), Common::pixelFont(13), this);
    for (QLabel *label : {commitedLabel, correctedLabel, advanceTime})
        fitHeight(label);

    QRect date(name.right() + 1, name.y(), int(85 * s), int(16 * s));
    // Centred 5 pixels above the row's middle. The size label sits directly below it.
    date.moveTop(int(h / 2 - 5 - date.height() / 2.0));
    timeDateLabel = MyClass::createLabelWithFrame(date, clear, QString(), 2, grey, Common::pixelFont(m_fontSize), this);
    taskSize = MyClass::createLabelWithFrame(QRect(date.x(), date.bottom() + 1, int(85 * s), int(16 * s)), clear,
                                             QString(), 2, grey, Common::pixelFont(m_fontSize), this);

    // 45·s from the right edge, 40·s by 35·s, and centred vertically. The ring takes the same
    // rectangle, so the button and the ring swap in place.
    QRect button(int(w - 45 * s), 0, int(40 * s), int(35 * s));
    button.moveTop(int(h / 2 - button.height() / 2.0));
    downloadBtn = new QPushButton(this);
    downloadBtn->setObjectName(QStringLiteral("downloadBtn"));
    downloadBtn->setGeometry(button);
    downloadBtn->setFlat(true);
    downloadBtn->setFocusPolicy(Qt::NoFocus);
    downloadBtn->setIcon(Common::pixmapNamed(QStringLiteral("Btndownload.png")));
    downloadBtn->setIconSize(button.size());
    downloadBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    connect(downloadBtn, &QPushButton::clicked, this, &TaskListTableViewCell::BtnClick);

    downloadIndicator = new DownloadRingView(this);
    downloadIndicator->setGeometry(button);
    downloadIndicator->setFillColor(rgb(0.93, 0.93, 0.98));
    downloadIndicator->setStrokeColor(rgb(0.24, 0.75, 0.76));
    downloadIndicator->hide();
}

void TaskListTableViewCell::setCellWithAsm(const AsmMode &record, int tag)
{
    m_tag = tag;
    m_assignmentId = record.assignmentId;
    // The look is computed against the current time in seconds since the epoch.
    const AsmList::RowLook look = AsmList::rowLook(record, QDateTime::currentSecsSinceEpoch());
    // A type without an icon shows none, also on a reused row.
    if (look.typeImage.isEmpty())
        typeImageV->clear();
    else
        typeImageV->setPixmap(Common::pixmapNamed(look.typeImage));
    // Kept as a property, and set to empty when there is no icon.
    typeImageV->setProperty("imageName", look.typeImage);
    nameLabel->setText(look.name);
    taskSize->setText(look.size);
    commitedLabel->setText(look.committedText);
    correctedLabel->setText(look.correctedText);
    commitedLabel->setHidden(look.prePublished);
    correctedLabel->setHidden(look.prePublished);
    advanceTime->setText(look.prePublished ? QStringLiteral("预发布") : QString());
    advanceTime->setHidden(!look.prePublished);
    setDateText(look.date);
}

void TaskListTableViewCell::setDateText(const QString &text)
{
    // The text shrinks to fit the label's width.
    QFont font = timeDateLabel->font();
    // Steps down one pixel at a time until the text fits or the size reaches 8. For example,
    // starting at 15 with a text too wide until 12, the size ends at 12. A text still too wide at
    // 8 stays at 8.
    int size = m_fontSize;
    font.setPixelSize(size);
    while (size > 8 && QFontMetrics(font).horizontalAdvance(text) > timeDateLabel->width())
        font.setPixelSize(--size);
    timeDateLabel->setFont(font);
    timeDateLabel->setText(text);
}

void TaskListTableViewCell::prepareForReuse()
{
    // The next assignment's download, if any, reports its own progress.
    downloadIndicator->reset();
}

void TaskListTableViewCell::SetCellDownStatus(AsmMode &record)
{
    // While the record downloads, only the ring shows, with no accessory, and the disk is not
    // checked.
    if (record.downing()) {
        downloadIndicator->show();
        downloadBtn->hide();
        setAccessoryType(Accessory::None);
        return;
    }
    // Makes the assignment folder before checking. The record's down flag is overwritten from the
    // disk on every call.
    QDir().mkpath(QuestionPackage::paths(record.assignmentId).folder);
    record.setDown(QuestionPackage::isUnpacked(record.assignmentId));
    downloadIndicator->hide();
    if (record.down()) {
        downloadBtn->hide();
        setAccessoryType(Accessory::DisclosureIndicator);
    } else {
        downloadBtn->show();
        setAccessoryType(Accessory::None);
    }
}

void TaskListTableViewCell::SetDownExpecteToRead(float expected, float read)
{
    // The sizes come from the server's headers: one past 64 bits reads as
    // unknown.
    downloadIndicator->setProgress(Numbers::wholeNumber(expected).value_or(0), Numbers::wholeNumber(read).value_or(0));
}

void TaskListTableViewCell::BtnClick()
{
    // Owned by the button. Setting a new effect on each tap replaces the previous one.
    auto *effect = new QGraphicsOpacityEffect(downloadBtn);
    downloadBtn->setGraphicsEffect(effect);
    auto *fade = new QSequentialAnimationGroup(downloadBtn);
    // Two 100 ms steps, 1.0 to 0.1 and back, so 200 ms in total. Afterwards the effect is removed
    // and the group deletes itself.
    for (const auto &[from, to] : {std::pair{1.0, 0.1}, std::pair{0.1, 1.0}}) {
        auto *step = new QPropertyAnimation(effect, "opacity", fade);
        step->setDuration(100);
        step->setStartValue(from);
        step->setEndValue(to);
        fade->addAnimation(step);
    }
    connect(fade, &QAbstractAnimation::finished, downloadBtn,
            [button = downloadBtn] { button->setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    // Called at once, not after the fade. A delegate that no longer exists is skipped.
    if (AsmDownloadDelegate *delegate = m_delegate.get())
        delegate->DownLoadAsm(m_tag);
}
