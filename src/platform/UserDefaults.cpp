/*
 * Keeps one QSettings over an INI file whose path follows the app's home folder and bundle name,
 * and saves every change to disk as soon as it is made. The constructor calls reload() to build
 * the QSettings, and the readers and writers all go through it. When the current object has
 * latched an error, synchronize() swaps in a fresh one on the same file, so each save reports its
 * own outcome. savedText() reads the file's text directly instead of going through QSettings.
 */
#include "UserDefaults.h"
#include "AppSettings.h"

#include <QDir>
#include <QFile>
#include <QSettings>

UserDefaults &UserDefaults::standard()
{
    // Built on the first call, and its constructor reads the file at that point.
    static UserDefaults defaults;
    return defaults;
}

UserDefaults::UserDefaults()
{
    reload();
}
UserDefaults::~UserDefaults() = default;

QString UserDefaults::filePath() const
{
    const AppSettings &s = AppSettings::instance();
    // An empty home falls back to the user's home folder; e.g. home "/h" and bundle name "App"
    // give "/h/Library/Preferences/App.ini".
    const QString home = s.home.isEmpty() ? QDir::homePath() : s.home;
    return home + QStringLiteral("/Library/Preferences/") + s.bundleName + QStringLiteral(".ini");
}

void UserDefaults::reload()
{
    // Writes the old object's pending changes before the new one reads the file, so a switch of
    // home loses none of them.
    if (m_settings)
        m_settings->sync();
    m_settings = std::make_unique<QSettings>(filePath(), QSettings::IniFormat);
}

QVariant UserDefaults::value(const QString &key) const
{
    return m_settings->value(key);
}

QString UserDefaults::string(const QString &key) const
{
    return m_settings->value(key).toString();
}

bool UserDefaults::contains(const QString &key) const
{
    return m_settings->contains(key);
}

bool UserDefaults::setValue(const QString &key, const QVariant &value)
{
    m_settings->setValue(key, value);
    return synchronize();
}

bool UserDefaults::remove(const QString &key)
{
    m_settings->remove(key);
    return synchronize();
}

bool UserDefaults::synchronize()
{
    if (m_settings->status() != QSettings::NoError) {
        // QSettings keeps reporting an error once it had one. A new one on
        // the same file, made before the old one goes so that it shares the
        // values not saved yet, tells how this save ends.
        auto fresh = std::make_unique<QSettings>(m_settings->fileName(), QSettings::IniFormat);
        m_settings = std::move(fresh);
    }
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

QString UserDefaults::savedText(const QString &key) const
{
    QFile file(m_settings->fileName());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray start = key.toUtf8() + '=';
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Lines before any section header belong to the general group, as do lines under "[General]".
    // The first matching line wins, and the '=' in `start` stops key "flag" from matching
    // "flags=1".
    bool general = true;
    for (const QByteArray &raw : lines) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('['))
            general = line == "[General]";
        else if (general && line.startsWith(start))
            return QString::fromUtf8(line.mid(start.size()));
    }
    return QString();
}
