#pragma once
#include <QObject>
#include <QPointer>
#include <QString>

class ProgressHUDView;

// The app's one progress overlay: a status with a spinner, a success or an
// error text that goes away by itself (after autoHideMs, scaled by
// Dispatch's delay scale), or a progress fraction. It is drawn over the
// current app window when there is one and lets touches through.
class ProgressHUD : public QObject
{
    Q_OBJECT
public:
    enum class Kind { Hidden, Status, Success, Error, Progress };

    static ProgressHUD &shared();
    static constexpr int autoHideMs = 1500;

    static void show();
    static void showWithStatus(const QString &status);
    static void showSuccessWithStatus(const QString &status);
    static void showErrorWithStatus(const QString &status);
    static void showProgress(float progress, const QString &status = {});
    static void dismiss();

    // What it shows now, for tests.
    Kind kind() const { return m_kind; }
    QString text() const { return m_text; }
    float progress() const { return m_progress; }
    bool isVisible() const { return m_kind != Kind::Hidden; }
    // The last text shown as error/success (kept after it hides).
    QString lastError() const { return m_lastError; }
    QString lastSuccess() const { return m_lastSuccess; }

Q_SIGNALS:
    void changed();

private:
    void set(Kind kind, const QString &text, float progress);
    void syncView();
    QPointer<ProgressHUDView> m_view;
    Kind m_kind = Kind::Hidden;
    QString m_text, m_lastError, m_lastSuccess;
    float m_progress = 0;
    int m_generation = 0;
};
