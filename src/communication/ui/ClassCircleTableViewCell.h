#pragma once
#include "communication/YMTextData.h"
#include "communication/ui/WFCoretextDelegate.h"
#include "platform/WeakDelegate.h"

#include <QList>
#include <QPointer>
#include <QSharedPointer>
#include <QWidget>

class Canvas;
class ClassCircleCellDelegate;
class Helper;
class QLabel;
class QPushButton;
class WFTextView;
class YMButton;
class YMTapGestureRecongnizer;

// One row of the class-circle feed: the poster's portrait and name, the
// post's type, its text (folded to four lines behind "展开" when longer), its
// pictures three to a row, the favour line behind a thumbs-up, the comments
// on a grey box under a small pointer, the time, the comment button and, on
// a phone and for the teacher's own posts, "删除".
//
// The row draws nothing itself: it places views from the post's layout model
// and reports every action to its delegate with its row index. A row is
// made once and laid out again for each post the list shows in it; each
// layout replaces the text, picture, favour and comment views of the post
// before. Positions are in points from the row's top left; the phone and
// pad variants differ only in their numbers.
class ClassCircleTableViewCell : public QWidget, public WFCoretextDelegate
{
    Q_OBJECT
public:
    // The phone and the pad row.
    explicit ClassCircleTableViewCell(const QString &reuseIdentifier, QWidget *parent = nullptr);
    static ClassCircleTableViewCell *initForPad(const QString &reuseIdentifier, QWidget *parent = nullptr);
    ~ClassCircleTableViewCell() override;

    QString reuseIdentifier() const { return m_reuseIdentifier; }
    bool isPad() const { return m_pad; }

    void setDelegate(ClassCircleCellDelegate *delegate);
    ClassCircleCellDelegate *delegate() const;

    // Lays the row out for one post (the variant the row was made for).
    void setYMViewWith(const QSharedPointer<YMTextData> &data, int row);
    void setYMForPadViewWith(const QSharedPointer<YMTextData> &data, int row);

    // The actions.
    void foldText();
    void clickWFCoretext(const QString &text, int replyIndex) override;
    void longClickWFCoretext(const QString &text, int replyIndex) override;
    void tapImageView(YMTapGestureRecongnizer *tap);
    void reAction(YMButton *sender);
    void DeleteMessage(QPushButton *sender);

    // What the row shows.
    QSharedPointer<YMTextData> tempDate() const { return m_tempDate; }
    int stamp() const { return m_stamp; }
    QLabel *userHeaderImage() const { return m_userHeaderImage; }
    QLabel *userNameLbl() const { return m_userNameLbl; }
    QLabel *userIntroLbl() const { return m_userIntroLbl; }
    QLabel *userCreateTime() const { return m_userCreateTime; }
    QPushButton *foldBtn() const { return m_foldBtn; }
    QWidget *replyImageView() const { return m_replyImageView; }
    Canvas *canvas() const { return m_canvas; }
    YMButton *replyBtn() const { return m_replyBtn; }
    QPushButton *timeBtn() const { return m_timeBtn; }
    QLabel *favourImage() const { return m_favourImage; }
    QPushButton *userDeleteBtn() const { return m_userDeleteBtn; }
    QList<QLabel *> imageArray() const;
    QList<WFTextView *> ymTextArray() const;
    QList<WFTextView *> ymFavourArray() const;
    QList<WFTextView *> ymShuoshuoArray() const;
    QWidget *contentView() const { return m_contentView; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    ClassCircleTableViewCell(const QString &reuseIdentifier, bool pad, QWidget *parent);
    void layoutPost(const QSharedPointer<YMTextData> &data, int row);
    void showPicture(QLabel *view, const QString &url);
    template <class T> static void discard(QList<QPointer<T>> &views);

    QString m_reuseIdentifier;
    bool m_pad = false;
    Helper *shareHelp = nullptr; // phone rows: tells the teacher's own posts
    QWidget *m_contentView;
    QPushButton *m_foldBtn = nullptr;
    QSharedPointer<YMTextData> m_tempDate;
    QWidget *m_replyImageView = nullptr;
    Canvas *m_canvas = nullptr;
    YMButton *m_replyBtn = nullptr;
    QPushButton *m_timeBtn = nullptr;
    QLabel *m_favourImage = nullptr;
    QLabel *m_userHeaderImage = nullptr;
    QLabel *m_userNameLbl = nullptr;
    QLabel *m_userIntroLbl = nullptr;
    QLabel *m_userCreateTime = nullptr;
    QPushButton *m_userDeleteBtn = nullptr;
    QLabel *m_userDeleteBtnText = nullptr;
    QList<QPointer<QLabel>> m_imageArray;
    QList<QPointer<WFTextView>> m_ymTextArray;
    QList<QPointer<WFTextView>> m_ymFavourArray;
    QList<QPointer<WFTextView>> m_ymShuoshuoArray;
    int m_stamp = 0;
    WeakDelegate<ClassCircleCellDelegate> m_delegate;
};
