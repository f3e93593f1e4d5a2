/*
 * Keeps the one app-wide HUD state and mirrors it onto a single ProgressHUDView over the current
 * AppWindow. Every static entry point funnels into set on the shared instance. set records the
 * kind, text and progress, bumps a generation counter and schedules a hide for success and error,
 * then calls syncView and emits changed. syncView makes the view on the first visible state and
 * moves it to a new window when the current one changes.
 */
#include "ProgressHUD.h"
#include "AppWindow.h"
#include "ProgressHUDView.h"
#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>

ProgressHUD &ProgressHUD::shared()
{
    // Allocated once and never deleted.
    static auto *hud = new ProgressHUD;
    return *hud;
}

void ProgressHUD::show()
{
    shared().set(Kind::Status, {}, 0);
}

void ProgressHUD::showWithStatus(const QString &status)
{
    shared().set(Kind::Status, status, 0);
}

void ProgressHUD::showSuccessWithStatus(const QString &status)
{
    shared().set(Kind::Success, status, 0);
}

void ProgressHUD::showErrorWithStatus(const QString &status)
{
    shared().set(Kind::Error, status, 0);
}

void ProgressHUD::showProgress(float progress, const QString &status)
{
    // 1.3 shows as a full ring and −0.2 as an empty one.
    shared().set(Kind::Progress, status, std::clamp(progress, 0.0f, 1.0f));
}

void ProgressHUD::dismiss()
{
    shared().set(Kind::Hidden, {}, 0);
}

void ProgressHUD::set(Kind kind, const QString &text, float progress)
{
    // The overlay is a widget: calls from other threads are carried over.
    if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread()) {
        Dispatch::onMain([this, kind, text, progress] { set(kind, text, progress); });
        return;
    }
    // Each call gets a fresh generation, which the delayed hide compares against.
    const int generation = ++m_generation;
    m_kind = kind;
    m_text = kind == Kind::Hidden ? QString() : text;
    m_progress = progress;
    // Only these two kinds write the last texts, so they survive a later hide.
    if (kind == Kind::Success)
        m_lastSuccess = text;
    if (kind == Kind::Error)
        m_lastError = text;
    if (kind == Kind::Success || kind == Kind::Error) {
        // Any later call replaces this one and cancels its hiding.
        Dispatch::after(
            autoHideMs,
            [this, generation] {
                // A success set at generation 4 and then a status at generation 5 make this 5 == 4
                // test fail, so the status stays.
                if (m_generation == generation)
                    set(Kind::Hidden, {}, 0);
            },
            this);
    }
    syncView();
    Q_EMIT changed();
}

void ProgressHUD::syncView()
{
    AppWindow *window = AppWindow::current();
    if (!window) {
        // With no window the view is hidden but kept, ready for a later window.
        if (m_view)
            m_view->display(Kind::Hidden, {}, 0);
        return;
    }
    if (!m_view) {
        // A hidden state never creates a view.
        if (m_kind == Kind::Hidden)
            return;
        m_view = new ProgressHUDView(window);
    } else if (m_view->parentWidget() != window) {
        m_view->setParent(window);
    }
    m_view->display(m_kind, m_text, m_progress);
}
