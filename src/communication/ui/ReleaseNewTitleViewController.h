#pragma once
#include "communication/UploadPackage.h"
#include "communication/ui/ComposerPictures.h"
#include "platform/ui/BaseViewController.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <optional>

class ComposerTextView;
class PictureStrip;
class QLabel;
class QPushButton;

// "发布新主题": a class-circle post for the selected class. The teacher picks
// the type (照片, 课程表, 食谱), writes at most 140 characters on one line and
// adds up to nine photos; "发布" packs the post and uploads it. The screen
// closes after a reply that accepts the post and keeps everything otherwise.
class ReleaseNewTitleViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit ReleaseNewTitleViewController(QWidget *parent = nullptr);
    ~ReleaseNewTitleViewController() override;

    static constexpr int kMaxLength = 140;
    static constexpr int kMaxPictures = 9;

    void viewDidLoad() override;

    void BackToPre();
    // "发布": checks the text, packs on a worker thread, then uploads.
    void ReleaseMesage();
    void RadioButton(int tag);
    void pickerDoneClicked();
    void HideKeyBoard();
    // The add button: the photo picker.
    void PicPicked();
    void RefreshPicView();
    void PicPress(int index);

    // The text rule: no line break (the keyboard closes), at most 140 units.
    bool textViewShouldChangeText(const QString &inserted);

    // What the screen holds and shows.
    int AdMesType() const { return m_type; }
    std::optional<QString> AdMesContent() const { return m_content; }
    QList<QImage> AdMesPicArr() const { return m_photos ? m_photos->pictures() : QList<QImage>(); }
    QList<Asset> AdPicAssert() const { return m_photos ? m_photos->assets() : QList<Asset>(); }
    ComposerTextView *InPutWords() const { return m_input; }
    PictureStrip *PicScroller() const { return m_strip; }
    QPushButton *AdPicButton() const;
    QPushButton *typeButton(int tag) const { return m_typeButtons.value(tag); }
    QLabel *placeholder() const { return m_placeholder; }
    QPushButton *releaseButton() const { return m_release; }
    PhotoPickerController *picker() const { return m_photos ? m_photos->picker() : nullptr; }
    bool isSending() const { return m_sending; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // After an answer without JSON: page 0 of the post's type decides
    // whether the post was stored (closes) or not ("发布失败", stays).
    void findStoredPost(const UploadPackage::Contents &contents);
    // Staging files of a post that was never answered (the app ended).
    void removeLeftStaging();
    static void uploadEnded(const UploadPackage::Contents &contents);
    static int s_uploads; // packages on their way
    void RadioView();
    void UpdateBoound();
    void MesseageView();
    void AddPicView();
    void layoutViews();
    void CommitMessage(const UploadPackage::Contents &contents, const UploadPackage::Result &package);
    void sendEnded();

    int m_type = 0;
    std::optional<QString> m_content;
    PictureStrip *m_strip = nullptr;
    QLabel *m_titleType = nullptr;
    QList<QPushButton *> m_typeButtons;
    QList<QLabel *> m_typeCaptions;
    QLabel *m_placeholder = nullptr;
    ComposerTextView *m_input = nullptr;
    QPushButton *m_release = nullptr;
    ComposerPictures *m_photos = nullptr;
    bool m_sending = false;
};
