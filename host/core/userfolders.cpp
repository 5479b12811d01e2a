// SPDX-License-Identifier: MIT
#include "wenlocore/userfolders.h"

#include "wenlocore/host.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Wenlo {

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

QString userName(uid_t uid)
{
    if (const passwd* pw = ::getpwuid(uid))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(uid);
}

void tell(QString* why, const QString& text)
{
    if (why)
        *why = text;
}

// Whether `path` names a folder, following links; errno-free reason otherwise.
bool isFolder(const QString& path, QString* why)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        tell(why, systemError(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        tell(why, i18n("it is not a folder"));
        return false;
    }
    return true;
}

} // namespace

QString userConfigFolder(QString* problem)
{
    const QString xdg = QFile::decodeName(qgetenv("XDG_CONFIG_HOME"));
    QString folder;
    QString why;
    // A relative XDG_CONFIG_HOME is to be ignored, as the base-directory rules say.
    if (QDir::isAbsolutePath(xdg)) {
        folder = QDir::cleanPath(xdg);
        QFileInfo info(folder);
        if (info.exists() && !info.isDir()) {
            tell(problem, i18n("XDG_CONFIG_HOME (%1) is not a folder").arg(folder));
            return {};
        }
        return folder;
    }
    const QString home = QFile::decodeName(qgetenv("HOME"));
    if (home.isEmpty()) {
        tell(problem,
             qEnvironmentVariableIsSet("HOME") ? i18n("HOME is empty") : i18n("HOME is not set"));
        return {};
    }
    if (!QDir::isAbsolutePath(home)) {
        tell(problem, i18n("HOME (%1) is not an absolute path").arg(home));
        return {};
    }
    if (!isFolder(home, &why)) {
        tell(problem, i18n("HOME (%1) cannot be used: %2").arg(home, why));
        return {};
    }
    folder = QDir::cleanPath(home) + QStringLiteral("/.config");
    QFileInfo info(folder);
    if (info.exists() && !info.isDir()) {
        tell(problem, i18n("%1 is not a folder").arg(folder));
        return {};
    }
    return folder;
}

bool mayWriteIn(const QString& folder, QString* why)
{
    if (::geteuid() != 0)
        return true;
    // The nearest folder that exists: it is the one that would hold what is made.
    QString dir = QDir::cleanPath(QDir(folder).absolutePath());
    struct stat st = {};
    while (::lstat(QFile::encodeName(dir).constData(), &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
            tell(why, QStringLiteral("%1: %2").arg(dir, systemError(errno)));
            return false;
        }
        const QString up = QFileInfo(dir).path();
        if (up == dir)
            break;
        dir = up;
    }
    if (S_ISLNK(st.st_mode) && st.st_uid != 0) {
        tell(why,
             i18n("%1 is a link of user %2, which wenlo running as root does not follow")
                 .arg(dir, userName(st.st_uid)));
        return false;
    }
    if (::stat(QFile::encodeName(dir).constData(), &st) != 0) {
        tell(why, QStringLiteral("%1: %2").arg(dir, systemError(errno)));
        return false;
    }
    if (st.st_uid != 0) {
        tell(why,
             i18n("%1 belongs to user %2, and wenlo running as root writes nothing into it")
                 .arg(dir, userName(st.st_uid)));
        return false;
    }
    return true;
}

bool mayWriteAt(const QString& file, QString* why)
{
    if (::geteuid() != 0)
        return true;
    QFileInfo info(file);
    // Each link in the chain is looked at, and so is the folder it lies in.
    for (int depth = 0; depth < 40; ++depth) {
        if (!mayWriteIn(info.absolutePath(), why))
            return false;
        struct stat st = {};
        if (::lstat(QFile::encodeName(info.absoluteFilePath()).constData(), &st) != 0
            || !S_ISLNK(st.st_mode))
            return true;
        if (st.st_uid != 0) {
            tell(why,
                 i18n("%1 is a link of user %2, which wenlo running as root does not follow")
                     .arg(info.absoluteFilePath(), userName(st.st_uid)));
            return false;
        }
        info.setFile(info.symLinkTarget());
    }
    tell(why, QStringLiteral("%1: %2").arg(file, systemError(ELOOP)));
    return false;
}

bool makeEmptyFile(const QString& file, QString* why)
{
    const QByteArray name = QFile::encodeName(file);
    struct stat st = {};
    if (::lstat(name.constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            tell(why, i18n("%1 is a link").arg(file));
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            tell(why, i18n("%1 is not a regular file").arg(file));
            return false;
        }
    }
    if (!mayWriteIn(QFileInfo(file).absolutePath(), why))
        return false;
    // O_NOFOLLOW: a link put in place since the look above is refused all the same;
    // O_NONBLOCK: so is a FIFO, without waiting for a writer.
    const int fd = ::open(name.constData(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        tell(why,
             errno == ELOOP ? i18n("%1 is a link").arg(file)
                            : i18n("cannot open %1: %2").arg(file, systemError(errno)));
        return false;
    }
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok)
        tell(why, i18n("%1 is not a regular file").arg(file));
    else if (::ftruncate(fd, 0) != 0) {
        ok = false;
        tell(why, i18n("cannot open %1: %2").arg(file, systemError(errno)));
    }
    ::close(fd);
    return ok;
}

} // namespace Wenlo
