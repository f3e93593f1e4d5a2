/*
 * Builds one class-circle feed row and lays it out from a YMTextData. The constructor creates the
 * fixed subviews once; layoutPost, reached through setYMViewWith or setYMForPadViewWith,
 * repositions them and replaces the post text, picture, favour and comment views on every call,
 * using heights the model has already computed. Taps on text views, pictures and buttons come back
 * through the handlers here and go to the ClassCircleCellDelegate with the row stored by the last
 * layout. Pad rows use other offsets and font sizes and have no delete button.
 */
#include "communication/ui/ClassCircleTableViewCell.h"

#include "communication/ui/Canvas.h"
#include "communication/ui/CircleImages.h"
#include "communication/ui/ClassCircleCellDelegate.h"
#include "communication/ui/WFTextView.h"
#include "communication/ui/YMButton.h"
#include "communication/ui/YMTapGestureRecongnizer.h"
#include "core/Helper.h"
#include "core/ui/Common.h"
#include "core/ui/ImageBinding.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>

Q_LOGGING_CATEGORY(lcCircleRow, "tc.communication.circle.row")

namespace {

// The same colour as the poster-name label, used for the names on the favour line.
const QColor kNameColor(108, 118, 163);

QLabel *plainLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText); // what people typed shows as typed
    // Mouse-transparent so a label placed on a button never swallows the button's click.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

void place(QWidget *view, const QRectF &frame)
{
    view->setGeometry(frame.toRect());
}

} // namespace

ClassCircleTableViewCell::ClassCircleTableViewCell(const QString &reuseIdentifier, QWidget *parent)
    : ClassCircleTableViewCell(reuseIdentifier, false, parent)
{}

ClassCircleTableViewCell *ClassCircleTableViewCell::initForPad(const QString &reuseIdentifier, QWidget *parent)
{
    return new ClassCircleTableViewCell(reuseIdentifier, true, parent);
}

ClassCircleTableViewCell::ClassCircleTableViewCell(const QString &reuseIdentifier, bool pad, QWidget *parent)
    : QWidget(parent), m_reuseIdentifier(reuseIdentifier), m_pad(pad), m_contentView(new QWidget(this))
{
    CircleImages::registerImages();
    setObjectName(QStringLiteral("ClassCircleTableViewCell"));
    setAttribute(Qt::WA_TranslucentBackground);
    m_contentView->setObjectName(QStringLiteral("contentView"));
    // Only phone rows keep the helper; layoutPost compares its user name with the poster to decide
    // whether the delete button shows.
    if (!pad)
        shareHelp = &Helper::shareHelper();
    // W is the screen width and D the portrait side; every horizontal position below is derived
    // from these two.
    const float W = YMTextData::screenWidth();
    const float D = YMTextData::deviceConstant();
    QWidget *content = m_contentView;

    m_userHeaderImage = new QLabel(content);
    m_userHeaderImage->setObjectName(QStringLiteral("userHeaderImage"));
    m_userHeaderImage->setScaledContents(true);
    place(m_userHeaderImage, QRectF(10, 5, D, D));

    m_userNameLbl = plainLabel(content);
    m_userNameLbl->setObjectName(QStringLiteral("userNameLbl"));
    place(m_userNameLbl, QRectF(D + 15, pad ? 0 : 5, 200, 30));
    m_userNameLbl->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_userNameLbl->setFont(Common::pixelFont(18));
    m_userNameLbl->setStyleSheet(QStringLiteral("color: rgb(108, 118, 163); background: transparent;"));

    m_userIntroLbl = plainLabel(content);
    m_userIntroLbl->setObjectName(QStringLiteral("userIntroLbl"));
    // The intro label hugs the right edge: 40 wide, starting 50 from the screen's right.
    place(m_userIntroLbl, QRectF(W - 50, 5, 40, 30));
    m_userIntroLbl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_userIntroLbl->setFont(Common::pixelFont(18));
    m_userIntroLbl->setStyleSheet(QStringLiteral("color: gray; background: transparent;"));

    m_foldBtn = new QPushButton(QStringLiteral("展开"), content);
    m_foldBtn->setObjectName(QStringLiteral("foldBtn"));
    m_foldBtn->setFlat(true);
    m_foldBtn->setFocusPolicy(Qt::NoFocus);
    m_foldBtn->setFont(Common::pixelFont(15));
    m_foldBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: gray; }"));
    connect(m_foldBtn, &QPushButton::clicked, this, &ClassCircleTableViewCell::foldText);

    m_replyImageView = new QWidget(content);
    m_replyImageView->setObjectName(QStringLiteral("replyImageView"));
    m_replyImageView->setAttribute(Qt::WA_StyledBackground);
    m_replyImageView->setStyleSheet(pad ? QStringLiteral("background: rgb(238, 238, 238); border-radius: 5px;")
                                        : QStringLiteral("background: rgb(238, 238, 238);"));

    // A 10 by 6 tail, moved above the comment box by layoutPost and hidden when there are no
    // comments.
    m_canvas = new Canvas(QRect(0, 0, 10, 6), content);
    m_canvas->setObjectName(QStringLiteral("canvas"));

    m_replyBtn = new YMButton(content);
    m_replyBtn->setObjectName(QStringLiteral("replyBtn"));
    m_replyBtn->setFlat(true);
    m_replyBtn->setFocusPolicy(Qt::NoFocus);
    m_replyBtn->setIcon(Common::pixmapNamed(QStringLiteral("fw_r2_c2.png")));
    m_replyBtn->setIconSize(QSize(40, 18));
    m_replyBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    // The button carries its row through setAppendIndexPath, which layoutPost sets on each layout.
    connect(m_replyBtn, &QPushButton::clicked, this, [this] { reAction(m_replyBtn); });

    const int timeWidth = pad ? 60 : 40;
    m_timeBtn = new QPushButton(content);
    m_timeBtn->setObjectName(QStringLiteral("timeBtn"));
    m_timeBtn->setFlat(true);
    m_timeBtn->setFocusPolicy(Qt::NoFocus);
    m_timeBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    // The time text is a label on a flat button, placed at the button's origin with the width
    // chosen above.
    m_userCreateTime = plainLabel(m_timeBtn);
    m_userCreateTime->setObjectName(QStringLiteral("userCreateTime"));
    m_userCreateTime->setGeometry(0, 0, timeWidth, 18);
    m_userCreateTime->setFont(Common::pixelFont(pad ? 12 : 8));
    m_userCreateTime->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_userCreateTime->setStyleSheet(QStringLiteral("color: gray; background: white;"));

    if (!pad) {
        // Above everything else of the row.
        m_userDeleteBtn = new QPushButton(this);
        m_userDeleteBtn->setObjectName(QStringLiteral("userDeleteBtn"));
        m_userDeleteBtn->resize(80, 20);
        m_userDeleteBtn->setFlat(true);
        m_userDeleteBtn->setFocusPolicy(Qt::NoFocus);
        m_userDeleteBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
        m_userDeleteBtnText = plainLabel(m_userDeleteBtn);
        m_userDeleteBtnText->setText(QStringLiteral("删除"));
        m_userDeleteBtnText->setGeometry(0, 0, 80, 20);
        m_userDeleteBtnText->setFont(Common::pixelFont(16));
        m_userDeleteBtnText->setAlignment(Qt::AlignCenter);
        m_userDeleteBtnText->setStyleSheet(QStringLiteral("color: gray; background: transparent;"));
        // The row is read back from the button's tag property, which layoutPost sets.
        connect(m_userDeleteBtn, &QPushButton::clicked, this, [this] { DeleteMessage(m_userDeleteBtn); });
        m_userDeleteBtn->hide();
    }

    m_favourImage = new QLabel(content);
    m_favourImage->setObjectName(QStringLiteral("favourImage"));
    m_favourImage->setScaledContents(true);
    m_favourImage->setPixmap(Common::pixmapNamed(QStringLiteral("zan.png")));
    // Zero-sized until a post has a favour line, when layoutPost gives it 16 by 14.
    m_favourImage->resize(0, 0);

    if (m_userDeleteBtn)
        m_userDeleteBtn->raise();
}

ClassCircleTableViewCell::~ClassCircleTableViewCell() = default;

void ClassCircleTableViewCell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Keeps the content view covering the whole row after every resize.
    m_contentView->setGeometry(rect());
}

void ClassCircleTableViewCell::setDelegate(ClassCircleCellDelegate *delegate)
{
    m_delegate.set(delegate);
}

ClassCircleCellDelegate *ClassCircleTableViewCell::delegate() const
{
    return m_delegate.get();
}

void ClassCircleTableViewCell::setYMViewWith(const QSharedPointer<YMTextData> &data, int row)
{
    layoutPost(data, row);
}

void ClassCircleTableViewCell::setYMForPadViewWith(const QSharedPointer<YMTextData> &data, int row)
{
    layoutPost(data, row);
}

template <class T> void ClassCircleTableViewCell::discard(QList<QPointer<T>> &views)
{
    // Later, not now: the view may be reporting a touch right now.
    for (const QPointer<T> &view : std::as_const(views))
        if (view) {
            view->hide();
            view->deleteLater();
        }
    // Cleared so the new layout's views are the only ones the accessors report.
    views.clear();
}

void ClassCircleTableViewCell::layoutPost(const QSharedPointer<YMTextData> &data, int row)
{
    // Row and data are stored before the null check, so even an empty layout updates the row the
    // reply button reports and leaves foldText with nothing to flip.
    m_replyBtn->setAppendIndexPath(row);
    m_tempDate = data;
    m_stamp = row;
    if (!data)
        return;
    const bool pad = m_pad;
    const QSharedPointer<WFMessageBody> post = data->messageBody();
    const float W = YMTextData::screenWidth();
    const float D = YMTextData::deviceConstant();
    // T is the text top, B the text height for the current fold state, F the room for the fold
    // button (0 when the text fits), n the picture count and r the picture rows beyond the first.
    const float T = pad ? 30 : 45;
    const float B = data->foldOrNot ? data->shuoshuoHeight : data->unFoldShuoHeight;
    const float F = data->islessLimit ? 0 : 30;
    const qsizetype n = data->showImageArray.size();
    const qsizetype r = n > 0 ? (n - 1) / 3 : 0;
    const float s = YMTextData::pictureSide();
    // G is the picture block height: for n = 5, r = 1 and G = 2s + 10; for n = 3, G = s; with no
    // pictures it is -5 so following parts move up.
    const float G = n > 0 ? s + float(r) * (s + 10) : -5;
    // A is the favour line plus an 8-point gap, or 0 when nobody favoured the post.
    const float A = data->favourHeight != 0 ? data->favourHeight + 8 : 0;
    const float textWidth = W - 30 - D;
    QWidget *content = m_contentView;

    // Portrait, name, type.
    if (post && !post->posterImgstr.isEmpty()) {
        showPicture(m_userHeaderImage, post->posterImgstr);
    } else {
        ImageBinding::unbind(m_userHeaderImage);
        m_userHeaderImage->setPixmap(Common::pixmapNamed(QStringLiteral("Btn_Person.png")));
    }
    m_userNameLbl->setText(post ? post->posterName : QString());
    m_userIntroLbl->setText(post ? post->posterIntro : QString());

    // The text.
    discard(m_ymShuoshuoArray);
    auto *text = new WFTextView(QRectF(D + 15, T, textWidth, B), content);
    text->setObjectName(QStringLiteral("shuoshuo"));
    text->setDelegate(this);
    text->setAttributedData(data->attributedDataShuoshuo);
    text->setIsFold(data->foldOrNot);
    text->setIsDraw(true);
    text->setOldString(data->showShuoShuo, data->completionShuoshuo);
    text->show();
    m_ymShuoshuoArray.append(text);

    place(m_foldBtn, QRectF(D + 15, T + B + 5, 50, 20));
    // Hidden exactly when F is 0, so the pictures start where the button would have been.
    m_foldBtn->setHidden(data->islessLimit);
    m_foldBtn->setText(data->foldOrNot ? QStringLiteral("展开") : QStringLiteral("收起"));

    // Pictures: columns 2 points apart, rows 1 point apart.
    discard(m_imageArray);
    // Phone example: B = 100 and F = 30 put the first picture row at y 181.
    const float pictureTop = B + F + (pad ? 41 : 51);
    for (qsizetype i = 0; i < n; ++i) {
        // i = 4 gives row q = 1 and column c = 1, so x = D + 20 + s + 2 and y = pictureTop + s +
        // 1.
        const qsizetype q = i / 3, c = i - 3 * q;
        auto *picture = new QLabel(content);
        picture->setObjectName(QStringLiteral("picture"));
        picture->setScaledContents(true);
        // Tag 9999 plus the index is what showImageViewWithImageViews receives as the tapped
        // picture.
        picture->setProperty("tag", int(9999 + i));
        place(picture, QRectF(D + 20 + float(c) * (s + 2), pictureTop + float(q) * (s + 1), s, s));
        auto *tap = new YMTapGestureRecongnizer(picture, [this](YMTapGestureRecongnizer *g) { tapImageView(g); });
        // Every recognizer carries the whole URL list, so the viewer can page through all the
        // pictures.
        tap->setAppendArray(data->showImageArray);
        showPicture(picture, data->showImageArray.at(i));
        picture->show();
        m_imageArray.append(picture);
    }

    // The favour line moves by s + 5 per extra picture row.
    discard(m_ymFavourArray);
    // Phone example with n = 4 (r = 1): favourTop = B + F + 95 + s + (s + 5); with no pictures it
    // is B + F + 90.
    const float favourTop = n > 0 ? B + F + (pad ? 85 : 95) + s + float(r) * (s + 5) : B + F + (pad ? 80 : 90);
    auto *favour = new WFTextView(QRectF(D + 35, favourTop, YMTextData::favourWidth(W), data->favourHeight), content);
    favour->setObjectName(QStringLiteral("favour"));
    favour->setDelegate(this);
    favour->setAttributedData(data->attributedDataFavour);
    favour->setIsDraw(true);
    favour->setIsFold(false);
    favour->setCanClickAll(false);
    favour->setTextColor(kNameColor);
    favour->setOldString(data->showFavour, data->completionFavour);
    favour->show();
    m_ymFavourArray.append(favour);
    place(m_favourImage,
          QRectF(D + 17, favourTop + 2, data->favourHeight != 0 ? 16 : 0, data->favourHeight != 0 ? 14 : 0));

    // Comments, each as high as its own text.
    discard(m_ymTextArray);
    const QList<WFReplyBody> &replies = data->replyDataSource();
    // The first comment sits 10 below this top, which on a phone is B + F + 85 + G + A.
    const float commentTop = B + F + (pad ? 75 : 85) + G + A;
    float offset = 10, linesHeight = 0;
    for (qsizetype k = 0; k < replies.size(); ++k) {
        auto *line = new WFTextView(QRectF(D + 20, 0, textWidth, 0), content);
        line->setObjectName(QStringLiteral("reply"));
        line->setDelegate(this);
        line->setReplyIndex(int(k));
        line->setIsFold(false);
        line->setAttributedData(data->attributedDataReply.value(k));
        const QString raw = replies.at(k).line();
        // The model's ready-made display text is used when it has one for this comment; otherwise
        // it is built from the raw line.
        line->setOldString(raw, k < data->completionReplySource.size() ? data->completionReplySource.at(k)
                                                                       : YMTextData::displayText(raw));
        // The height is measured only after the text is set, which is why the frame is set
        // afterwards.
        const float h = line->getTextHeight();
        line->setFrame(QRectF(D + 20, commentTop + offset, textWidth, h));
        line->show();
        m_ymTextArray.append(line);
        // Comments are stacked 5 apart: heights 20 and 30 put them at commentTop + 10 and
        // commentTop + 35, with linesHeight 50.
        offset += h + 5;
        linesHeight += h;
    }

    const qsizetype m = replies.size();
    const float timeWidth = pad ? 60 : 40;
    QRectF timeFrame;
    if (m > 0) {
        const float boxTop = B + F + (pad ? 80 : 90) + G;
        // The box spans the favour line, the comments and their gaps plus 4: with A = 0 and lines
        // of 20 and 30 it is 0 + 50 + 5 + 4 = 59 high.
        place(m_replyImageView, QRectF(D + 15, boxTop, W - 25 - D, A + linesHeight + 5 * float(m - 1) + 4));
        // The tail sits 5 above the box and is 6 high, so it overlaps the box's top by one point.
        place(m_canvas, QRectF(D + 25, boxTop - 5, 10, 6));
        m_canvas->show();
        place(m_replyBtn, QRectF(W - 45, boxTop - 24, 40, 18));
        timeFrame = QRectF(D + 15, boxTop - 24, timeWidth, 18);
    } else {
        // Without comments the box collapses to nothing and the tail is hidden.
        m_replyImageView->resize(0, 0);
        m_canvas->hide();
        place(m_replyBtn, QRectF(W - 45, B + F + (pad ? 61 : 71) + G, 40, 18));
        timeFrame = QRectF(D + 15, B + F + (pad ? 56 : 66) + G, timeWidth, 18);
    }
    place(m_timeBtn, timeFrame);
    m_userCreateTime->setText(post ? post->posterTime : QString());

    // The comment box lies under the favour line and the comments.
    m_replyImageView->lower();
    if (m_userDeleteBtn) {
        // A post counts as the user's own when the poster name equals the helper's user name; pad
        // rows never get here because they have no delete button.
        const bool own = post && shareHelp && post->posterName == shareHelp->userName.text();
        m_userDeleteBtn->setVisible(own);
        // The row goes on the button as its tag, for DeleteMessage to read back.
        m_userDeleteBtn->setProperty("tag", row);
        // Placed just to the right of the time text, on the same line.
        place(m_userDeleteBtn, QRectF(D + 10 + timeWidth, timeFrame.y(), 80, 20));
        m_userDeleteBtn->raise();
    }
}

void ClassCircleTableViewCell::showPicture(QLabel *view, const QString &url)
{
    // Decoded and scaled off the main thread; a picture that does not load
    // leaves the view empty.
    ImageBinding::setImage(view, url, view->size(), ImageCache::Scale::Stretch);
}

void ClassCircleTableViewCell::foldText()
{
    if (!m_tempDate)
        return;
    // The model itself is flipped and the button text follows at once; the new height is for the
    // delegate to apply through changeFoldState.
    m_tempDate->foldOrNot = !m_tempDate->foldOrNot;
    m_foldBtn->setText(m_tempDate->foldOrNot ? QStringLiteral("展开") : QStringLiteral("收起"));
    if (ClassCircleCellDelegate *d = delegate())
        d->changeFoldState(m_tempDate, m_stamp);
}

// Only an empty text with a comment index reaches the delegate, meaning a tap on a comment line
// outside its ranges; a replyIndex of -1 is ignored.
void ClassCircleTableViewCell::clickWFCoretext(const QString &text, int replyIndex)
{
    // Ranges only show their highlight; nothing is opened or dialled.
    if (replyIndex != -1 && text.isEmpty())
        if (ClassCircleCellDelegate *d = delegate())
            d->clickRichText(m_stamp, replyIndex);
}

// A long press on a comment goes to the delegate; on any other text view it copies the pressed
// text to the clipboard.
void ClassCircleTableViewCell::longClickWFCoretext(const QString &text, int replyIndex)
{
    if (replyIndex != -1) {
        if (ClassCircleCellDelegate *d = delegate())
            d->longClickRichText(m_stamp, replyIndex);
        return;
    }
    QGuiApplication::clipboard()->setText(text);
}

void ClassCircleTableViewCell::tapImageView(YMTapGestureRecongnizer *tap)
{
    // Tag 0 is passed when the tapped view is already gone.
    if (ClassCircleCellDelegate *d = delegate())
        d->showImageViewWithImageViews(tap->appendArray(), tap->view() ? tap->view()->property("tag").toInt() : 0);
}

void ClassCircleTableViewCell::reAction(YMButton *sender)
{
    if (ClassCircleCellDelegate *d = delegate())
        d->replyAction(sender);
}

void ClassCircleTableViewCell::DeleteMessage(QPushButton *sender)
{
    qCInfo(lcCircleRow) << "删除发布的主题";
    if (ClassCircleCellDelegate *d = delegate())
        d->DeleteMyMessage(sender->property("tag").toInt());
}

// A QPointer turns null once its view is destroyed; only the views still alive are returned.
template <class T> static QList<T *> alive(const QList<QPointer<T>> &list)
{
    QList<T *> out;
    for (const QPointer<T> &p : list)
        if (p)
            out.append(p);
    return out;
}

QList<QLabel *> ClassCircleTableViewCell::imageArray() const
{
    return alive(m_imageArray);
}

QList<WFTextView *> ClassCircleTableViewCell::ymTextArray() const
{
    return alive(m_ymTextArray);
}

QList<WFTextView *> ClassCircleTableViewCell::ymFavourArray() const
{
    return alive(m_ymFavourArray);
}

QList<WFTextView *> ClassCircleTableViewCell::ymShuoshuoArray() const
{
    return alive(m_ymShuoshuoArray);
}
