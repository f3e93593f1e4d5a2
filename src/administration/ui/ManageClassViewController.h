#pragma once
#include "administration/ClassModel.h"
#include "platform/ui/BaseViewController.h"

// The class management screen of one class.
class ManageClassViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit ManageClassViewController(QWidget *parent = nullptr);

    // Gives the screen its class.
    void InitMyClass(const QSharedPointer<ClassModel> &myClass);
    QSharedPointer<ClassModel> myClass() const { return m_class; }

    void viewDidLoad() override;

private:
    QSharedPointer<ClassModel> m_class;
};
