#pragma once
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

// One text field of a record: either absent or holding a text (possibly
// empty). Reading it as a QString gives "" when it is absent; assigning any
// QString, also a null one, makes it present.
class Field
{
public:
    Field() = default;
    Field(const QString &text) : m_text(text) {}
    Field(const std::optional<QString> &text) : m_text(text) {}

    Field &operator=(const QString &text)
    {
        m_text = text;
        return *this;
    }
    Field &operator=(const std::optional<QString> &text)
    {
        m_text = text;
        return *this;
    }

    operator QString() const { return m_text.value_or(QString()); }
    QString text() const { return m_text.value_or(QString()); }
    const std::optional<QString> &value() const { return m_text; }
    bool isPresent() const { return m_text.has_value(); }
    void clear() { m_text.reset(); }

    bool operator==(const Field &other) const = default;

private:
    std::optional<QString> m_text;
};

// Base of every record type: the one reflection mechanism used by the
// database gateway, the property-list files and filling from JSON.
// A record type lists only its own declared fields, in declaration order;
// declare it with TC_RECORD (below).
//
// A record may also declare boolean flags (TC_RECORD_WITH_FLAGS), listed
// before its text fields. By name a flag reads "1" or "0" and is always
// present; it is set by "1" or "true" (any case), cleared by anything else.
class Record
{
public:
    virtual ~Record() = default;

    virtual QStringList fieldNames() const = 0;

    // Absent for an unknown name or an absent field.
    std::optional<QString> value(QStringView name) const;
    // Return false for a name the type does not declare.
    bool setValue(QStringView name, const QString &text);
    bool clearValue(QStringView name);
    bool hasField(QStringView name) const { return field(name) != nullptr || isFlag(name); }
    // Whether `name` is one of the type's boolean flags.
    bool isFlag(QStringView name) const { return const_cast<Record *>(this)->flag(name) != nullptr; }

    // Present fields only, name → text (flags as "1"/"0").
    QVariantMap toMap() const;
    // Sets every declared field whose name is a key of `object`: strings as
    // they are, numbers as decimal digits, booleans as "1"/"0"; a null value
    // makes the field absent; arrays and objects leave the field as it is.
    // Other keys are ignored.
    void fillFromJson(const QJsonObject &object);
    // The same for a variant map (as read from a property list or a row).
    void fillFromMap(const QVariantMap &map);

protected:
    Record() = default;
    Record(const Record &) = default;
    Record &operator=(const Record &) = default;

    virtual Field *field(QStringView name) = 0;
    virtual const Field *field(QStringView name) const = 0;
    virtual bool *flag(QStringView) { return nullptr; }
};

#define TC_RECORD_DECLARE_FIELD_(n) Field n;
#define TC_RECORD_FIELD_NAME_(n) QStringLiteral(#n),
#define TC_RECORD_FIELD_CASE_(n)                                                                                       \
    if (name == QLatin1String(#n))                                                                                     \
        return &n;
#define TC_RECORD_DECLARE_FLAG_(n) bool n = false;
#define TC_RECORD_NO_FLAGS_(X)

// Declares the fields of a record type from an X-macro list, e.g.
//   #define HELPER_FIELDS(X) X(version) X(tokenId)
//   class Helper : public Record { TC_RECORD(Helper, HELPER_FIELDS) ... };
// Generates one public Field member per entry, the name table in list order
// (`staticFieldNames()`, `fieldNames()`) and the lookup by name.
#define TC_RECORD(Class, LIST) TC_RECORD_WITH_FLAGS(Class, TC_RECORD_NO_FLAGS_, LIST)

// The same with boolean flags first: one public `bool` member (false) per
// entry of FLAGS, named before the text fields of LIST.
#define TC_RECORD_WITH_FLAGS(Class, FLAGS, LIST)                                                                       \
public:                                                                                                                \
    FLAGS(TC_RECORD_DECLARE_FLAG_)                                                                                     \
    LIST(TC_RECORD_DECLARE_FIELD_)                                                                                     \
    static const QStringList &staticFieldNames()                                                                       \
    {                                                                                                                  \
        static const QStringList names{FLAGS(TC_RECORD_FIELD_NAME_) LIST(TC_RECORD_FIELD_NAME_)};                      \
        return names;                                                                                                  \
    }                                                                                                                  \
    QStringList fieldNames() const override                                                                            \
    {                                                                                                                  \
        return Class::staticFieldNames();                                                                              \
    }                                                                                                                  \
                                                                                                                       \
protected:                                                                                                             \
    Field *field(QStringView name) override                                                                            \
    {                                                                                                                  \
        LIST(TC_RECORD_FIELD_CASE_)                                                                                    \
        return nullptr;                                                                                                \
    }                                                                                                                  \
    const Field *field(QStringView name) const override                                                                \
    {                                                                                                                  \
        return const_cast<Class *>(this)->Class::field(name);                                                          \
    }                                                                                                                  \
    bool *flag([[maybe_unused]] QStringView name) override                                                             \
    {                                                                                                                  \
        FLAGS(TC_RECORD_FIELD_CASE_)                                                                                   \
        return nullptr;                                                                                                \
    }                                                                                                                  \
                                                                                                                       \
public:
