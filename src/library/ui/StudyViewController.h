#pragma once
#include "platform/ui/BaseViewController.h"

// The library's learn (宝贝学) tab. For now an empty page that keeps the age group
// the root's age button last chose.
class StudyViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit StudyViewController(QWidget *parent = nullptr);

    void viewDidLoad() override;
    // The age label chosen on the root's age button.
    void SetAge(const QString &label);
    QString ageLabel() const { return m_age; }

private:
    QString m_age = QStringLiteral("0-3岁");
};
