/*
 * Holds the process-wide settings and fills them from TC_* environment variables and then from
 * --options, so an option overrides its variable. load() gathers every given value into one table
 * keyed by option name and checks the options. It then applies the values to the fields, keeping a
 * field's current value where none was given. effectiveSize() supplies a window size for the idiom
 * when none was set.
 */
#include "AppSettings.h"

#include <QDir>
#include <QProcessEnvironment>

// Created on first use and shared for the whole run.
AppSettings &AppSettings::instance()
{
    static AppSettings settings;
    return settings;
}

QSize AppSettings::effectiveSize() const
{
    // A default QSize is invalid, so without --size or TC_SIZE the idiom decides: a pad gets
    // 768×1024 and a phone 360×640.
    if (size.isValid() && !size.isEmpty())
        return size;
    return isPad() ? QSize(768, 1024) : QSize(360, 640);
}

QString AppSettings::helpText()
{
    return QStringLiteral("Usage: teacher-client [options]\n"
                          "  --server URL     server base address, e.g. http://127.0.0.1:8080   (TC_SERVER)\n"
                          "  --home DIR       the app's home folder (default: your home)         (TC_HOME)\n"
                          "  --idiom KIND     phone or pad                                        (TC_IDIOM)\n"
                          "  --size WxH       window content size (360x640 phone, 768x1024 pad)   (TC_SIZE)\n"
                          "  --im-key KEY     instant-messaging application key                   (TC_IM_KEY)\n"
                          "  --im-service URL instant-messaging service address                   (TC_IM_SERVICE)\n"
                          "  --photos DIR     folder whose pictures form the photo library        (TC_PHOTOS)\n"
                          "  --help           show this text\n");
}

// Reads "WxH" without regard to case: "360X640" gives 360×640, while "360x640x1", "0x640" or
// "ax640" fail and leave out unchanged.
static bool parseSize(const QString &text, QSize *out)
{
    const QStringList parts = text.toLower().split(QLatin1Char('x'));
    if (parts.size() != 2)
        return false;
    bool okW = false, okH = false;
    const int w = parts[0].toInt(&okW), h = parts[1].toInt(&okH);
    if (!okW || !okH || w <= 0 || h <= 0)
        return false;
    *out = QSize(w, h);
    return true;
}

bool AppSettings::load(const QStringList &args, QString *error)
{
    auto fail = [error](const QString &msg) {
        if (error)
            *error = msg;
        return false;
    };
    const auto env = QProcessEnvironment::systemEnvironment();
    QHash<QString, QString> values;
    const QList<QPair<QString, QString>> envNames = {
        {QStringLiteral("server"), QStringLiteral("TC_SERVER")},
        {QStringLiteral("home"), QStringLiteral("TC_HOME")},
        {QStringLiteral("idiom"), QStringLiteral("TC_IDIOM")},
        {QStringLiteral("size"), QStringLiteral("TC_SIZE")},
        {QStringLiteral("im-key"), QStringLiteral("TC_IM_KEY")},
        {QStringLiteral("im-service"), QStringLiteral("TC_IM_SERVICE")},
        {QStringLiteral("photos"), QStringLiteral("TC_PHOTOS")},
    };
    for (const auto &[key, var] : envNames)
        if (env.contains(var))
            values[key] = env.value(var);
    // args[0] is skipped as the program name; options come as --name=value or as --name value.
    for (int i = 1; i < args.size(); ++i) {
        QString arg = args[i];
        if (!arg.startsWith(QLatin1String("--")))
            return fail(QStringLiteral("unexpected argument: ") + arg);
        arg = arg.mid(2);
        QString value;
        const int eq = arg.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            value = arg.mid(eq + 1);
            arg = arg.left(eq);
        }
        bool known = false;
        // The environment table doubles as the list of known options.
        for (const auto &pair : envNames)
            known = known || pair.first == arg;
        if (!known)
            return fail(QStringLiteral("unknown option --") + arg);
        if (eq < 0) {
            if (i + 1 >= args.size())
                return fail(QStringLiteral("missing value for --") + arg);
            // The next argument is taken as the value whatever it looks like: "--home --idiom"
            // sets home to "--idiom".
            value = args[++i];
        }
        values[arg] = value;
    }
    if (values.contains(QStringLiteral("server"))) {
        QString s = values.value(QStringLiteral("server"));
        while (s.endsWith(QLatin1Char('/')))
            s.chop(1);
        server = s;
    }
    // Home falls back to the home already set, then to the user's home folder.
    home = values.value(QStringLiteral("home"), home.isEmpty() ? QDir::homePath() : home);
    // A bad idiom or size fails below, after server and home have already been applied; those stay
    // changed when load() returns false.
    if (values.contains(QStringLiteral("idiom"))) {
        const QString v = values.value(QStringLiteral("idiom")).toLower();
        if (v == QLatin1String("phone"))
            idiom = Idiom::Phone;
        else if (v == QLatin1String("pad"))
            idiom = Idiom::Pad;
        else
            return fail(QStringLiteral("--idiom takes phone or pad"));
    }
    if (values.contains(QStringLiteral("size")) && !parseSize(values.value(QStringLiteral("size")), &size))
        return fail(QStringLiteral("--size takes WxH, e.g. 360x640"));
    imKey = values.value(QStringLiteral("im-key"), imKey);
    imService = values.value(QStringLiteral("im-service"), imService);
    photosDir = values.value(QStringLiteral("photos"), photosDir);
    // The photos default follows home, so it is set only after home is settled: with home /h it is
    // /h/Pictures.
    if (photosDir.isEmpty())
        photosDir = home + QStringLiteral("/Pictures");
    return true;
}
