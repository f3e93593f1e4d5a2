#pragma once
#include "administration/StuInfMode.h"
#include "administration/ui/TextFieldDelegate.h"
#include "platform/WeakDelegate.h"

#include <QWidget>

class QLabel;
class QLineEdit;

// One row of the student form: the label beside the value field. The
// field's events go to the delegate (the screen), not to the cell; the
// field's "tag" property is the row index.
class StuInTableViewCell : public QWidget
{
    Q_OBJECT
public:
    // `frame` is (0, 0, the screen view's width, the row height).
    StuInTableViewCell(const QRectF &frame, TextFieldDelegate *delegate, QWidget *parent = nullptr);
    ~StuInTableViewCell() override;

    // Lays the row out again over `frame` (its place in the form).
    void setFrame(const QRectF &frame);
    // Fills the cell for one row.
    void SetMVCellWithName(const StuInfMode &mode, int tag);
    // "完成" above the keyboard: the field stops editing.
    void pickerDoneClicked();

    QLabel *ItemLabel() const { return m_label; }
    QLineEdit *ItemText() const { return m_text; }
    static int tagOf(const QLineEdit *field);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *m_label;
    QLineEdit *m_text;
    WeakDelegate<TextFieldDelegate> m_delegate;
    bool m_editing = false;
};
