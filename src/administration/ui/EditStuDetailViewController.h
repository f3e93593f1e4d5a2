#pragma once
#include "administration/StuInfMode.h"
#include "administration/StuMode.h"
#include "administration/ui/ChoseDateDelegate.h"
#include "administration/ui/TextFieldDelegate.h"
#include "platform/ui/BaseViewController.h"

#include <QJsonObject>
#include <QList>
#include <QSet>

class Helper;
class QLabel;
class QPushButton;
class QScrollArea;
class StuInTableViewCell;

// "编辑学生": a child's birthday and the numbers of father, mother, the four
// grandparents and one other person. The record is loaded each time the
// screen is about to appear; "确定" saves the rows that differ from it and
// returns; "重置密码" gives the child's account a new password at once.
class EditStuDetailViewController : public BaseViewController, public TextFieldDelegate, public ChoseDateDelegate
{
    Q_OBJECT
public:
    explicit EditStuDetailViewController(QWidget *parent = nullptr);
    ~EditStuDetailViewController() override;

    // The child (before the screen is shown).
    void InitMode(const QSharedPointer<StuMode> &stu);
    QSharedPointer<StuMode> SelfMode() const { return m_stu; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void editClsUser();
    void resetDataSourceByObject(const QJsonObject &record);
    void MakeSure();
    void PassWordReSet();
    void BackToPre();

    // The form's row events.
    bool textFieldShouldBeginEditing(QLineEdit *textField) override;
    void textFieldDidBeginEditing(QLineEdit *textField) override;
    bool textFieldShouldReturn(QLineEdit *textField) override;
    void textFieldDidEndEditing(QLineEdit *textField) override;
    void PickDate(const QString &date) override;

    StuInfModeList DataSource() const { return m_rows; }
    QJsonObject dataArray() const { return m_record; }
    QLabel *ASHeadPic() const { return m_head; }
    QScrollArea *StuInfTableView() const { return m_table; }
    StuInTableViewCell *cellAt(int row) const { return m_cells.value(row); }
    QPushButton *ReSetPassWord() const { return m_reset; }
    QPushButton *makeSureButton() const { return m_makeSure; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void InitTableView();
    void reloadData();
    void storeRow(int row, const QString &content);
    void moveView(int y);

    QSharedPointer<StuMode> m_stu;
    Helper *shareHelp = nullptr;
    QLabel *m_head = nullptr;
    QScrollArea *m_table = nullptr;
    QList<StuInTableViewCell *> m_cells;
    QPushButton *m_reset = nullptr;
    QPushButton *m_makeSure = nullptr;
    StuInfModeList m_rows;
    QJsonObject m_record;    // the record as last loaded: the baseline of the save
    QSet<int> m_changedRows; // rows the teacher changed; a later load leaves them
};
