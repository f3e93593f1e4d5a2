#pragma once
#include "library/ui/ChoseAgeDelegate.h"
#include "library/ui/LibItemListViewController.h"

#include <QMap>

class ChoseAgeView;
class QPushButton;

// One top-level category as a single flat list, filtered by age group with
// its own age button and pop-up: the parenting list and the teaching-research
// list. The list is asked for every time the screen is about to show and on
// every age choice; only the answer to the latest request is applied, once
// her finger is off the list.
class LibFlatListViewController : public LibItemListViewController, public ChoseAgeDelegate
{
    Q_OBJECT
public:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Sends "getLibraryByCate2" for the screen's age group and category with
    // `cate2Id` "0".
    void GetCate2Data();
    // A label of the pop-up sets the age group ("0-3岁" → "1" … "全部" → "5";
    // any other keeps it), then asks again.
    void SetAge(const QString &label);
    void BackToPre();

    // The age button: shows or hides the pop-up as its checked state says.
    void ChoseAgeView();
    // ChoseAgeDelegate
    void ChoseAge(const QString &label) override;
    void HideAgeView() override;

    QString BLcateId() const { return m_cateId; }
    QMap<QString, QString> ReqInfArr() const { return m_request; }
    const TCateLibList &BLCate2LibaryArr() const { return m_answerItems; }
    QPushButton *AgeBtn() const { return m_ageButton; }
    ::ChoseAgeView *PopChoseAgeView() const { return m_pop; }

protected:
    LibFlatListViewController(const QString &title, const QString &cateId, QWidget *parent);

private:
    QString m_title;
    QString m_cateId;
    QMap<QString, QString> m_request;
    TCateLibList m_answerItems;
    QPushButton *m_ageButton = nullptr;
    ::ChoseAgeView *m_pop = nullptr;
    int m_generation = 0;
};
