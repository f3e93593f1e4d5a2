#pragma once
#include "platform/ui/BaseViewController.h"

#include <QImage>

class QLabel;

// A picture message at full screen, presented over the conversation; a tap
// closes it. The picture is decoded on a worker with the kit's pixel cap.
class ImImagePreviewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit ImImagePreviewController(const QString &path, QWidget *parent = nullptr);

    void viewDidLoad() override;
    QImage image() const { return m_image; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showImage();

    QString m_path;
    QImage m_image;
    QLabel *m_label = nullptr;
};
