#pragma once
#include "administration/ClassModel.h"
#include "communication/UploadPackage.h"
#include "communication/ui/ChoseNotiClassView.h"
#include "communication/ui/ComposerPictures.h"
#include "platform/ui/BaseViewController.h"

#include <QImage>
#include <QPointer>
#include <optional>

class ComposerTextView;
class PictureStrip;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTableWidget;

// "发布新通知": a notice to parents with a title of at most 128 characters, a
// body of any length, up to six photos and the classes it goes to (the
// selected class at first; "班级" opens the chooser). "发布" packs the notice
// and uploads it; the screen closes after "0" and otherwise keeps
// everything, with "发布" ready again.
class AddNotiViewController : public BaseViewController, public ChoseClassDelegate
{
    Q_OBJECT
public:
    explicit AddNotiViewController(QWidget *parent = nullptr);
    ~AddNotiViewController() override;

    static constexpr int kMaxTitle = 128;
    static constexpr int kMaxPictures = 6;
    // The name "all classes" stands for when it is the selected class.
    static QString allClasses() { return QStringLiteral("所有班级"); }

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

    void BackToPre();
    void ReleaseNoti();
    void ChoseNotiClass();
    void GetSelectedClass(const ClassModelList &classes) override;
    void GetDefaultList();
    void NAdPicPicked();
    void RefreshPicView();
    void PicPress(int index);
    void HideKeyBoard();
    void pickerDoneClicked();

    // What the screen holds and shows.
    QString TodayFileName() const { return m_todayFileName; }
    QString TodayFilePath() const { return m_todayFilePath; }
    QString NAdClassIdList() const { return m_classIdList; }
    QString NAdSaveTitle() const { return m_saveTitle; }
    std::optional<QString> NAdSaveContent() const { return m_saveContent; }
    QList<QImage> NAdPicArr() const { return m_photos ? m_photos->pictures() : QList<QImage>(); }
    QList<Asset> NAdPicAssert() const { return m_photos ? m_photos->assets() : QList<Asset>(); }
    QLineEdit *NAdTitle() const { return m_title; }
    ComposerTextView *NAdBody() const { return m_body; }
    QLabel *NAdText() const { return m_bodyPlaceholder; }
    QPushButton *FaBuBtn() const { return m_release; }
    PictureStrip *NAdPicScroller() const { return m_strip; }
    QTableWidget *ClassTableview() const { return m_classTable; }
    QStringList shownClassNames() const;
    ChoseNotiClassView *chooser() const { return m_chooser; }
    PhotoPickerController *picker() const { return m_photos ? m_photos->picker() : nullptr; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutViews();
    void showClasses(const ClassModelList &classes);
    void bodyChanged();
    void keepBodyVisible();
    void CommitMessage(const UploadPackage::Contents &contents, const UploadPackage::Result &package);
    void sendEnded(bool sendAgain);

    QString m_todayFileName, m_todayFilePath;
    QString m_classIdList;
    QString m_saveTitle;
    std::optional<QString> m_saveContent;
    QPushButton *m_release = nullptr;
    QLabel *m_bodyPlaceholder = nullptr;
    QLineEdit *m_title = nullptr;
    bool m_titleTyped = false; // she has typed into the title
    ComposerTextView *m_body = nullptr;
    PictureStrip *m_strip = nullptr;
    QScrollArea *m_classScroller = nullptr;
    QWidget *m_classStrip = nullptr;
    QWidget *m_divider = nullptr;
    QTableWidget *m_classTable = nullptr;
    QPointer<ChoseNotiClassView> m_chooser;
    ComposerPictures *m_photos = nullptr;
    QPoint m_restPos;
    bool m_moved = false;
};
