/*
 * Both actions share store and differ only in key and bounds; the seconds it writes are also what
 * it returns.
 */
#include "MediaSettings.h"

#include "platform/UserDefaults.h"

#include <QString>
#include <cmath>

namespace {
int store(const QString &key, double slider, int max, int min)
{
    // Whole seconds, truncated; never below the minimum.
    const int seconds = std::max(min, int(std::floor(std::max(0.0, slider) * max + 1e-9)));
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setValue(key, QString::number(seconds));
    defaults.synchronize();
    return seconds;
}
} // namespace

int MediaSettings::audioAction(double slider)
{
    return store(QStringLiteral("__audioTimeKey"), slider, kAudioMax, kAudioMin);
}

int MediaSettings::videoAction(double slider)
{
    return store(QStringLiteral("__videoTimekey"), slider, kVideoMax, kVideoMin);
}
