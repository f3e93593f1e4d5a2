/*
 * A single shared strip that lays a centred text label over the current app window's status area,
 * shows each message after a delay and fades out on hide(). showStatusMessage() and hide() only
 * change the state (text, alpha, hidden flag, generation) and then call apply(), which reattaches
 * the strip through attach() and pushes that state into the widgets' palettes. A generation
 * counter, bumped by every show and hide, lets a delayed hide step see that a newer call has
 * replaced it.
 */
#include "core/ui/CommonStatusBar.h"

#include "platform/Dispatch.h"
#include "platform/ui/AppWindow.h"

#include <QCoreApplication>
#include <QFont>
#include <QLabel>
#include <QVariantAnimation>

#include <algorithm>

namespace {
constexpr int kAnimationMs = 500;
}

CommonStatusBar *CommonStatusBar::shareStatusBar()
{
    // Main thread only; the instance lives as long as the application.
    static QPointer<CommonStatusBar> instance;
    // The QPointer becomes null if the instance is ever destroyed, so the next call makes a fresh
    // one parented to the application object.
    if (!instance)
        instance = new CommonStatusBar(QCoreApplication::instance());
    return instance;
}

CommonStatusBar::CommonStatusBar(QObject *parent) : QObject(parent), m_fade(new QVariantAnimation(this))
{
    // Each animation frame stores the new alpha and redraws through apply(), so the fade in hide()
    // is painted frame by frame.
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_alpha = v.toReal();
        apply();
    });
}

void CommonStatusBar::attach()
{
    AppWindow *window = AppWindow::current();
    if (!window || !window->statusArea())
        return;
    QWidget *area = window->statusArea();
    // The strip is already in the current window's status area, so there is nothing to rebuild or
    // resize.
    if (m_strip && m_strip->parentWidget() == area)
        return;
    if (!m_strip) {
        m_strip = new QWidget(area);
        m_strip->setObjectName(QStringLiteral("CommonStatusBar"));
        // The window's alpha is in its colours, not in an opacity effect:
        // a label redrawn under an effect left the old text showing through.
        m_strip->setAutoFillBackground(true);
        m_label = new QLabel(m_strip);
        m_label->setObjectName(QStringLiteral("MesStatusLabel"));
        m_label->setAlignment(Qt::AlignCenter);
        m_label->setTextFormat(Qt::PlainText); // the texts carry children's names
        QFont font;
        font.setPixelSize(14);
        m_label->setFont(font);
    } else {
        // A different app window now owns the status area; Qt hides a reparented widget, and
        // apply() shows it again.
        m_strip->setParent(area);
    }
    const int h = AppWindow::statusBarHeight();
    m_strip->setGeometry(0, 0, area->width(), h);
    m_label->setGeometry(0, 0, area->width(), h);
}

void CommonStatusBar::apply()
{
    attach();
    if (!m_strip)
        return;
    m_label->setText(m_text);
    // Alpha 0.8 gives qRound(204.0) = 204; the clamp keeps any value outside 0..1 from producing a
    // colour alpha outside 0..255.
    const int alpha = qRound(255 * std::clamp(m_alpha, 0.0, 1.0));
    QPalette pal = m_strip->palette();
    pal.setColor(QPalette::Window, QColor(0, 0, 0, alpha));
    m_strip->setPalette(pal);
    QPalette lp = m_label->palette();
    lp.setColor(QPalette::WindowText, QColor(255, 255, 255, alpha));
    m_label->setPalette(lp);
    if (m_hidden) {
        m_strip->hide();
    } else {
        m_strip->raise();
        m_strip->show();
    }
}

void CommonStatusBar::showStatusMessage(const QString &text)
{
    // A show cancels the end of a fade still under way.
    ++m_generation;
    m_fade->stop();
    m_hidden = false;
    m_alpha = 0.8;
    apply();
    Dispatch::after(
        kAnimationMs,
        [this, text] {
            m_text = text;
            apply();
            Q_EMIT textShown(text);
        },
        this);
}

void CommonStatusBar::hide()
{
    // The captured generation lets the delayed step below do nothing if any show or hide came
    // after this one.
    const quint64 generation = ++m_generation;
    m_fade->stop();
    m_alpha = 1.0;
    apply();
    m_fade->setDuration(Dispatch::scaled(kAnimationMs));
    m_fade->setStartValue(1.0);
    m_fade->setEndValue(0.0);
    m_fade->start();
    Dispatch::after(
        kAnimationMs,
        [this, generation] {
            if (generation != m_generation)
                return;
            m_fade->stop();
            m_alpha = 0.0;
            m_text.clear();
            m_hidden = true;
            apply();
        },
        this);
}

QLabel *CommonStatusBar::MesStatusLabel() const
{
    return m_label;
}
