// SPDX-License-Identifier: MIT
// How home-directory paths are written on one platform: the separator, which names are
// absolute, and the forms a chosen directory is checked and kept in.
#pragma once

#include <QFile>
#include <QString>

#include <string>

namespace StoreRoot {

struct PathRules {
    QChar separator;
    // Windows names: drive letters, "\\server" network names and the forward slash as a
    // second separator. Otherwise POSIX names, where only a leading '/' is absolute.
    bool windowsNames;

    static const PathRules& windows();
    static const PathRules& posix();
    // The rules of the platform this was built for.
    static const PathRules& native();

    // A name that fullPath() hands back as it is.
    bool isAbsolute(const QString& name) const;
    // `dir`, one separator and `name`; nothing is removed, so a separator at the end of
    // `dir` gives two in a row.
    QString join(const QString& dir, const QString& name) const;
    // `dir` with one separator appended unless it already ends with one.
    QString withSeparator(const QString& dir) const;
    // Forward slashes made separators and one trailing separator removed; a POSIX root
    // stays "/".
    QString stripped(const QString& path) const;
    // The form whose existence decides whether a chosen directory is usable: stripped(),
    // and a bare drive ("C:") checked as that drive's root.
    QString checkForm(const QString& path) const;
    // The answer to a full-path request: `name` itself when absolute, else inside `home`.
    QString fullPath(const QString& home, const QString& name) const;
};

// Paths cross to the host as 8-bit text in the local file-name encoding.
inline QString decodedPath(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

inline std::string encodedPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace StoreRoot
