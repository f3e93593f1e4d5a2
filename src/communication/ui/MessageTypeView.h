#pragma once
#include "core/ui/PopupPanelView.h"
#include "platform/WeakDelegate.h"

#include <QStringList>

// The feed screen's side of the type chooser.
class MessageTypeDelegate
{
public:
    virtual ~MessageTypeDelegate() = default;
    // The chosen item's text, exactly as it was given.
    virtual void ChoseMessageType(const QString &type) = 0;
};

// The class circle's type chooser: a grey veil over the whole host with a
// rounded panel "请选择类别" listing the items. A row hands its text to the
// delegate and closes the chooser; a tap on the veil closes it without a
// choice. It closes by shrinking to a tenth of its size in 0.2 s and then
// removes itself.
class MessageTypeView : public PopupPanelView
{
    Q_OBJECT
public:
    // Only the frame's size counts: the chooser stands at (0, 0). The
    // delegate is held without ownership.
    MessageTypeView(const QRect &frame, MessageTypeDelegate *delegate, const QStringList &items,
                    QWidget *parent = nullptr);
    ~MessageTypeView() override;

    static constexpr int kCloseMs = 200;

    void removeSelf();
    void didSelectRow(int row);

    QStringList CADataSource() const { return m_items; }
    MessageTypeDelegate *delegate() const { return m_delegate.get(); }
    void setDelegate(MessageTypeDelegate *delegate) { m_delegate.set(delegate); }
    bool isClosing() const { return isShrinking(); }

private:
    QStringList m_items;
    WeakDelegate<MessageTypeDelegate> m_delegate;
};
