#pragma once
#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QVariantAnimation;
class QWidget;

// The one-line status window laid over the top strip of the app window
// (where the phone's status bar is): black, white 14-point text, centred.
// One instance for the program; it is hidden between messages. The strip
// follows the newest app window.
class CommonStatusBar : public QObject
{
    Q_OBJECT
public:
    static CommonStatusBar *shareStatusBar();

    // Shows the window at alpha 0.8; the text replaces the old one once the
    // 0.5 s show animation has run.
    void showStatusMessage(const QString &text);
    // Fades the window out over 0.5 s, then clears the text and hides it.
    void hide();

    // The label in the current app window (null while there is none).
    QLabel *MesStatusLabel() const;
    QWidget *statusWindow() const { return m_strip; }
    QString text() const { return m_text; }
    bool isHidden() const { return m_hidden; }
    qreal alpha() const { return m_alpha; }

Q_SIGNALS:
    // The window's text became `text` (each message once, however quickly
    // the next one follows).
    void textShown(const QString &text);

private:
    explicit CommonStatusBar(QObject *parent);
    void attach();
    void apply();

    QPointer<QWidget> m_strip;
    QPointer<QLabel> m_label;
    QVariantAnimation *m_fade;
    QString m_text;
    bool m_hidden = true;
    qreal m_alpha = 1.0;
    quint64 m_generation = 0;
};
