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
    // Each change is saved at once; these answer false when the save
    // failed (a home that cannot be written; the change still holds for
    // this run). A disk that fills up during a save may cut the file short
    // unnoticed: savedText() tells what reached it.
    bool setValue(const QString &key, const QVariant &value);
    bool remove(const QString &key);
    bool synchronize();
    // The value of `key` as the file on disk holds it, read as plain text
    // ("" without its line; a line cut short gives what is left of it): what
    // a start would read, whatever this run holds. For keys outside any
    // group whose values are plain text (a flag, say).
    QString savedText(const QString &key) const;

    // Re-reads the file for the current home folder (start-up and tests).
    void reload();
    QString filePath() const;

private:
    UserDefaults();
    ~UserDefaults();
    std::unique_ptr<QSettings> m_settings;
};
