#pragma once
#include "administration/ClassModel.h"
#include "administration/StuMode.h"
#include "platform/ui/BaseViewController.h"

class Helper;
class ModifyMode;
class QLabel;
class RefreshControl;
class TileGridView;

// "班级管理": the children of one class of the teacher as a grid of portrait
// tiles, fetched each time the screen comes into view and on a pull. The
// managed class can differ from the home screen's current class. A tile
// opens the child's detail page.
class ManageClassViewController : public BaseViewController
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
    void RefreshPanel();
    void didSelectItem(int index);
    void BackToMainPage();

    QLabel *MCClassName() const { return m_className; }
    TileGridView *CollectionView() const { return m_grid; }
    RefreshControl *refreshControl() const { return m_refresh; }
    StuModeList stuArr() const { return m_stuArr; }

    // Tiles are W / 5 square; four fit a row.
    static double tileSide(double width) { return width / 5; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void InitTableView();
    void reloadGrid();
    void endRefreshing();

    QSharedPointer<ClassModel> m_class;
    Helper *shareHelp = nullptr;
    ModifyMode *shareMode = nullptr;
    QLabel *m_className = nullptr;
    TileGridView *m_grid = nullptr;
    RefreshControl *m_refresh = nullptr;
    StuModeList m_stuArr;
};
