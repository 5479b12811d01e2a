// SPDX-License-Identifier: MIT
#include "wenlocore/host.h"
#include "wenlocore/userfolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QWidget>

namespace Wenlo {

namespace {

// The static is built on first call, so code running during static initialization elsewhere can
// already use it.
QString& appDir()
{
    static QString dir;
    return dir;
}

const char* const kContext = "Wenlo";

} // namespace

QString i18n(const char* text)
{
    if (!text)
        return {};
    return QCoreApplication::translate(kContext, text);
}

QString i18n(const char* singular, const char* plural, unsigned long n)
{
    if (!plural)
        return i18n(singular);
    const QString translated = QCoreApplication::translate(kContext, plural, nullptr, int(n));
    QString source = QString::fromUtf8(plural);
    // Fill in %n as Qt does so the comparison can spot a missing translation: for "%n files" and n
    // = 1 both read "1 files", and the singular form is returned.
    source.replace(QLatin1String("%n"), QString::number(n));
    // No translation: Qt hands back the source with %n filled in.
    if (translated == source)
        return n == 1 && singular ? QString::fromUtf8(singular) : source;
    return translated;
}

std::string getToken(std::string& from, char separator, bool unescape)
{
    std::string token;
    std::size_t i = 0;
    for (; i < from.size(); ++i) {
        const char c = from[i];
        if (c == separator)
            break;
        // A protected separator never reaches the test above: with ';' as separator, "a\;b;c"
        // gives "a;b" and leaves "c". A backslash at the very end is kept as text.
        if (unescape && c == '\\' && i + 1 < from.size()) {
            token += from[++i];
            continue;
        }
        token += c;
    }
    // Without a separator i equals the size, so the text is emptied; otherwise the separator goes
    // too.
    from.erase(0, i < from.size() ? i + 1 : i);
    return token;
}

void raiseWindow(QWidget* widget)
{
    if (!widget)
        return;
    QWidget* w = widget->window();
    // show() alone would leave a minimized window minimized.
    if (w->isMinimized())
        w->showNormal();
    w->show();
    w->raise();
    w->activateWindow();
}

void setAppDir(const QString& dir)
{
    appDir() = QDir::cleanPath(dir);
}

std::string app_file(const char* name)
{
    QString dir = appDir();
    // Until setAppDir() has stored a non-empty path, the executable's folder stands in.
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath();
    // cleanPath() drops a trailing slash except for the root, which must not get a second one.
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return QFile::encodeName(dir + QFile::decodeName(name ? name : "")).toStdString();
}

bool makedir(const char* path)
{
    if (!path || !*path)
        return false;
    const QString p = QFile::decodeName(path);
    // Root makes no folders of its own inside a user's.
    if (!QFileInfo(p).isDir() && !mayWriteIn(p))
        return false;
    return QDir().mkpath(p);
}

namespace {

QHash<QString, QString>& hostSettings()
{
    static QHash<QString, QString> settings;
    return settings;
}

} // namespace

QString hostSetting(const char* key, const QString& fallback)
{
    return hostSettings().value(QString::fromUtf8(key), fallback);
}

void setHostSetting(const char* key, const QString& value)
{
    hostSettings().insert(QString::fromUtf8(key), value);
}

QStringList hostSettingKeys()
{
    QStringList keys = hostSettings().keys();
    // QHash has no defined order; sorting makes the result repeatable.
    keys.sort();
    return keys;
}

} // namespace Wenlo
