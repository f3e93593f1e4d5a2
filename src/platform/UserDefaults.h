#pragma once
#include <QString>
#include <QVariant>
#include <memory>

class QSettings;

// The device's user defaults: one set for the device, not per user,
// kept in a file under the home folder's "Library/Preferences".
class UserDefaults
{
public:
    static UserDefaults &standard();

    QVariant value(const QString &key) const;
    QString string(const QString &key) const; // "" when absent
    bool contains(const QString &key) const;
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);
    void synchronize();

    // Re-reads the file for the current home folder (start-up and tests).
    void reload();
    QString filePath() const;

private:
    UserDefaults();
    ~UserDefaults();
    std::unique_ptr<QSettings> m_settings;
};
