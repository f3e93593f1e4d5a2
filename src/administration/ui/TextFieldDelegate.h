#pragma once

class QLineEdit;

// The events of a text field that its delegate (a screen) handles, the way
// the phone reports them: asked before editing begins, told when it has
// begun, asked on the Return key, told when it ends (Return, "完成", the
// focus moving elsewhere).
class TextFieldDelegate
{
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(QLineEdit *textField) { return true; }
    virtual void textFieldDidBeginEditing(QLineEdit *textField) {}
    virtual bool textFieldShouldReturn(QLineEdit *textField) { return true; }
    virtual void textFieldDidEndEditing(QLineEdit *textField) {}
};
