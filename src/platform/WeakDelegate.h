#pragma once
#include <QObject>
#include <QPointer>

// A delegate held without ownership. When the delegate is also a QObject it
// is watched, and get() answers nullptr once it is gone; any other delegate
// is handed back as given, unless a guard object was named for it.
template <class D> class WeakDelegate
{
public:
    D *get() const { return m_guarded && !m_guard ? nullptr : m_delegate; }
    void set(D *delegate)
    {
        m_delegate = delegate;
        m_guard = dynamic_cast<QObject *>(delegate);
        m_guarded = m_guard != nullptr;
    }
    // Watches `guard` instead: the delegate counts only while it lives.
    void setGuard(QObject *guard)
    {
        m_guard = guard;
        m_guarded = guard != nullptr;
    }

private:
    D *m_delegate = nullptr;
    QPointer<QObject> m_guard;
    bool m_guarded = false;
};
