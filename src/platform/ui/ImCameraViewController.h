#pragma once
#include "platform/ui/BaseViewController.h"

#include <QImage>
#include <functional>

class ImStillCamera;
class QLabel;
class QPushButton;

// The kit's camera screen, presented over a conversation: it takes a still
// (ImStillCamera) and shows it with "取消", "重拍" and "使用照片"; the last
// hands the picture on and closes the screen.
class ImCameraViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit ImCameraViewController(std::function<void(const QImage &)> use, QWidget *parent = nullptr);

    void viewDidLoad() override;
    QImage still() const { return m_still; }
    QPushButton *useButton() const { return m_use; }
    QPushButton *retakeButton() const { return m_retake; }
    QPushButton *cancelButton() const { return m_cancel; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void take();
    void showStill(const QImage &image);

    std::function<void(const QImage &)> m_onUse;
    ImStillCamera *m_camera = nullptr;
    QImage m_still;
    QLabel *m_preview = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_retake = nullptr;
    QPushButton *m_use = nullptr;
};
