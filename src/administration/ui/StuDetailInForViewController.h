#pragma once
#include "administration/StuMode.h"
#include "platform/ui/BaseViewController.h"

class QWebEngineView;

// "学生详情": the server's page about one child, loaded afresh each time the
// screen comes into view; its edit button opens the edit-student screen.
class StuDetailInForViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit StuDetailInForViewController(QWidget *parent = nullptr);
    ~StuDetailInForViewController() override;

    // The child and the class it was shown in (the managed class); called
    // before the push.
    void SetMode(const QSharedPointer<StuMode> &stu, const QString &classId);
    QSharedPointer<StuMode> SelfMode() const { return m_stu; }
    QString classId() const { return m_classId; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void LoadStuWeb();
    void EditDetail();
    void BackToPre();

    QWebEngineView *StuDetailWebView() const { return m_webView; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QSharedPointer<StuMode> m_stu;
    QString m_classId;
    QWebEngineView *m_webView = nullptr;
};
