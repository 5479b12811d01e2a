// SPDX-License-Identifier: MIT
#include "pathrules.h"

namespace StoreRoot {

// Keeps Windows and POSIX path syntax as two shared constant rule sets, either usable on any
// platform, with native() picking the one that fits the build.
const PathRules& PathRules::windows()
{
    static const PathRules rules{QLatin1Char('\\'), true};
    return rules;
}

const PathRules& PathRules::posix()
{
    static const PathRules rules{QLatin1Char('/'), false};
    return rules;
}

const PathRules& PathRules::native()
{
#ifdef Q_OS_WIN
    return windows();
#else
    return posix();
#endif
}

bool PathRules::isAbsolute(const QString& name) const
{
    if (!windowsNames)
        return name.startsWith(QLatin1Char('/'));
    // A colon in second place is enough, so "C:x" counts as absolute; "\x" and "//host" do not,
    // and fullPath() joins them to home.
    return (name.size() > 1 && name.at(1) == QLatin1Char(':'))
        || name.startsWith(QLatin1String("\\\\"));
}

QString PathRules::join(const QString& dir, const QString& name) const
{
    return dir + separator + name;
}

QString PathRules::withSeparator(const QString& dir) const
{
    return dir.endsWith(separator) ? dir : dir + separator;
}

// Drops at most one trailing separator: "/a//" becomes "/a/", and a POSIX "/" stays.
QString PathRules::stripped(const QString& path) const
{
    QString p = path;
    p.replace(QLatin1Char('/'), separator);
    // Windows has no single root to keep: "\" alone names the current drive's root and
    // goes the way of every other trailing backslash.
    if (p.endsWith(separator) && (windowsNames || p.size() > 1))
        p.chop(1);
    return p;
}

QString PathRules::checkForm(const QString& path) const
{
    QString p = stripped(path);
    // Stripping leaves "C:" of "C:/", which Windows reads as the drive's current directory, so the
    // root's backslash goes back on.
    if (windowsNames && p.endsWith(QLatin1Char(':')))
        p += separator;
    return p;
}

QString PathRules::fullPath(const QString& home, const QString& name) const
{
    return isAbsolute(name) ? name : join(home, name);
}

} // namespace StoreRoot
