#pragma once
#include "administration/ClassModel.h"
#include "administration/StuMode.h"
#include "administration/ui/ClassTilesViewController.h"

class Helper;
class ModifyMode;
class QLabel;

// "班级管理": the children of one class of the teacher as a grid of portrait
// tiles, fetched each time the screen comes into view and on a pull. The
// managed class can differ from the home screen's current class. A tile
// opens the child's detail page.
class ManageClassViewController : public ClassTilesViewController
{
    Q_OBJECT
public:
    explicit ManageClassViewController(QWidget *parent = nullptr);
    ~ManageClassViewController() override;

    // Gives the screen its class (before it is shown).
    void InitMyClass(const QSharedPointer<ClassModel> &myClass);
    QSharedPointer<ClassModel> myClass() const { return m_class; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void ManageClassList();
    void RefreshPanel() override;
    void didSelectItem(int index) override;

    QLabel *MCClassName() const { return m_className; }
    // The children the grid shows, tile by tile.
    StuModeList stuArr() const { return m_stuArr; }

private:
    void InitTableView();

    QSharedPointer<ClassModel> m_class;
    Helper *shareHelp = nullptr;
    ModifyMode *shareMode = nullptr;
    QLabel *m_className = nullptr;
    StuModeList m_stuArr;
};
