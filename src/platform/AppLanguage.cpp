/*
 * Makes Simplified Chinese the default locale once per run and, when Qt's own Chinese catalogues
 * load, installs them so Qt's built-in texts appear in Chinese.
 */
#include "platform/AppLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QTranslator>

Q_LOGGING_CATEGORY(lcLanguage, "tc.platform.language")

namespace AppLanguage {

bool install()
{
    // Later calls return the first call's result without loading again; a first call made before
    // the application object exists still counts as done, so every later call returns false.
    static bool done = false;
    static bool translated = false;
    if (done)
        return translated;
    done = true;
    const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    QLocale::setDefault(chinese);
    auto *app = QCoreApplication::instance();
    if (!app)
        return false;
    // "qt_zh_CN" gathers the catalogues of Qt's modules (qtbase, qtmultimedia, …).
    auto *translator = new QTranslator(app);
    translated = translator->load(chinese, QStringLiteral("qt"), QStringLiteral("_"),
                                  QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (translated)
        QCoreApplication::installTranslator(translator);
    else
        qCInfo(lcLanguage) << "Qt's Chinese translations are not installed; Qt's own texts stay in English";
    return translated;
}

} // namespace AppLanguage
