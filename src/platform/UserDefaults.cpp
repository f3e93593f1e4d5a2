#include "UserDefaults.h"
#include "AppSettings.h"

#include <QDir>
#include <QSettings>

UserDefaults &UserDefaults::standard()
{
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
    const QString home = s.home.isEmpty() ? QDir::homePath() : s.home;
    return home + QStringLiteral("/Library/Preferences/") + s.bundleName + QStringLiteral(".ini");
}

void UserDefaults::reload()
{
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

void UserDefaults::setValue(const QString &key, const QVariant &value)
{
    m_settings->setValue(key, value);
    m_settings->sync();
}

void UserDefaults::remove(const QString &key)
{
    m_settings->remove(key);
    m_settings->sync();
}

void UserDefaults::synchronize()
{
    m_settings->sync();
}
