// SPDX-License-Identifier: MIT
#include "translations.h"

#include "wenlocore/host.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace Wenlo {

namespace {

// Keeps one pair of translators installed, the host's own and Qt's, and replaces the pair on each
// call. These pointers remember the pair between calls and turn null by themselves if the
// application object, the translators' parent, deletes them first.
QPointer<QTranslator> g_own;
QPointer<QTranslator> g_qt;

void drop(QPointer<QTranslator>& t)
{
    if (t) {
        QCoreApplication::removeTranslator(t);
        delete t.data();
    }
}

} // namespace

QString installTranslations(const QString& language, QStringList* problems)
{
    // Dropped before the language is looked at, so a change to English or to a language without a
    // file leaves no old texts behind.
    drop(g_own);
    drop(g_qt);
    const QString asked = language.trimmed();
    const QLocale locale = asked.isEmpty() ? QLocale::system() : QLocale(asked);
    // Compared as text because QLocale also turns an unknown name into the C locale. A mistyped
    // name thus goes on to the load below and can be reported, while "C" and "POSIX" quietly mean
    // English.
    const bool plainC = asked.compare(QLatin1String("C"), Qt::CaseInsensitive) == 0
        || asked.compare(QLatin1String("POSIX"), Qt::CaseInsensitive) == 0;
    if (locale.language() == QLocale::English || plainC
        || (asked.isEmpty() && locale.language() == QLocale::C))
        return QString();

    const QString dir = QFile::decodeName(QByteArray::fromStdString(app_file("translations")));
    auto* own = new QTranslator(QCoreApplication::instance());
    if (!own->load(locale, QStringLiteral("wenlo"), QStringLiteral("_"), dir)) {
        delete own;
        // A missing translation for the system's locale is no problem to report, as nobody asked
        // for it.
        if (!asked.isEmpty() && problems)
            problems->append(
                QStringLiteral("no translation for \"%1\" in %2; the texts stay English")
                    .arg(asked, QDir::toNativeSeparators(dir)));
        return QString();
    }
    QCoreApplication::installTranslator(own);
    g_own = own;
    if (!asked.isEmpty())
        QLocale::setDefault(locale);

    // Qt's own dialogs (message box buttons, file dialogs) in the same language.
    auto* qt = new QTranslator(QCoreApplication::instance());
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt);
        g_qt = qt;
    } else {
        // Without Qt's file only the standard dialogs stay untranslated; the host's translator
        // remains in use.
        delete qt;
    }
    return own->filePath();
}

} // namespace Wenlo
