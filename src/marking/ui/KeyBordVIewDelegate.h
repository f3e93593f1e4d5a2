#pragma once

class KeyBordVIew;
class QLineEdit;

// What the comment input bar tells the marking screen.
class KeyBordVIewDelegate
{
public:
    virtual ~KeyBordVIewDelegate() = default;
    // The keyboard's Send key was pressed (also with an empty field).
    virtual void textFiledReturn(KeyBordVIew *bar, QLineEdit *textField) = 0;
    // The text field started editing.
    virtual void textFiledBegin(KeyBordVIew *bar, QLineEdit *textField) = 0;
    // The talk button: pressed; released inside; dragged out; dragged back
    // in; released outside.
    virtual void beginRecord() = 0;
    virtual void finishRecord() = 0;
    virtual void cancleRecord() = 0;
    virtual void ReRecord() = 0;
    virtual void touchOut() = 0;
    // The picture button was tapped.
    virtual void addBtnClick() = 0;
};
