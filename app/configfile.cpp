// SPDX-License-Identifier: MIT
#include "configfile.h"

#include "wenlocore/host.h"
#include "wenlocore/userfolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>

#include <algorithm>
#include <set>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Wenlo {

namespace {

const char kHeader[] = "# wenlo configuration\n";
// The same file after an editor gave it Windows line ends, which the lines are read with.
const char kHeaderCrlf[] = "# wenlo configuration\r\n";

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// The file a save replaces: `path`, or what its chain of links ends in (QSaveFile writes
// there and leaves the links as they are).
QString finalTarget(const QString& path)
{
    QFileInfo info(path);
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.filePath();
}

// A name as it can be shown on one line.
QString printable(const std::string& name)
{
    QString out;
    for (const QChar c : QString::fromUtf8(name.data(), qsizetype(name.size()))) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// Whether a save may replace what is at `path`: nothing, a regular file, or a link that
// ends in one of those. A device, FIFO or folder is left alone, whatever links lead to it.
bool mayReplace(const QString& path, QString* error)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st = {};
    if (::lstat(name.constData(), &st) != 0 || S_ISREG(st.st_mode))
        return true; // missing, or not reachable: the save itself says why
    if (S_ISLNK(st.st_mode)) {
        if (::stat(name.constData(), &st) != 0) {
            if (errno == ENOENT)
                return true; // a link to a file yet to be made
            *error = i18n("cannot save %1: %2; nothing was written").arg(path, systemError(errno));
            return false;
        }
        if (S_ISREG(st.st_mode))
            return true;
        *error = i18n("cannot save %1: it leads to %2, which is not a regular file; nothing "
                      "was written")
                     .arg(path, finalTarget(path));
        return false;
    }
    *error = i18n("cannot save %1: it is not a regular file; nothing was written").arg(path);
    return false;
}

} // namespace

bool ConfigFile::isSectionName(const std::string& name)
{
    if (name.empty())
        return false;
    return name.find_first_of(std::string("\n\r\0", 3)) == std::string::npos;
}

std::string ConfigFile::serialise(const Sections& sections)
{
    std::string out = kHeader;
    for (const auto& [name, text] : sections) {
        out += '[';
        out += name;
        out += "]\n";
        std::size_t pos = 0;
        while (pos < text.size()) {
            std::size_t nl = text.find('\n', pos);
            if (nl == std::string::npos)
                nl = text.size();
            const std::string line = text.substr(pos, nl - pos);
            // A line that would read as a section head or as an escaped line is escaped.
            if (!line.empty() && (line[0] == '[' || line[0] == '\\' || line[0] == '#'))
                out += '\\';
            out += line;
            out += '\n';
            pos = nl + 1;
        }
    }
    return out;
}

bool ConfigFile::parse(const std::string& text, Sections* sections)
{
    sections->clear();
    std::string* current = nullptr;
    std::size_t pos = 0;
    bool ok = true;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string::npos)
            nl = text.size();
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            if (line.size() < 3 || line.back() != ']') {
                ok = false;
                current = nullptr;
                continue;
            }
            current = &(*sections)[line.substr(1, line.size() - 2)];
            continue;
        }
        if (!current) {
            ok = false;
            continue;
        }
        if (line[0] == '\\')
            line.erase(0, 1);
        *current += line;
        *current += '\n';
    }
    if (text.find('\0') != std::string::npos)
        ok = false;
    return ok;
}

bool ConfigFile::read(const QString& path, Sections* sections, QString* error)
{
    sections->clear();
    const QByteArray name = QFile::encodeName(path);
    // Looked at before it is opened: opening a FIFO waits for a writer, and opening a
    // device may do something to it.
    struct stat st = {};
    if (::stat(name.constData(), &st) != 0) {
        if (errno == ENOENT)
            return true; // no file (or a link to none): the defaults
        *error = i18n("cannot read %1: %2").arg(path, systemError(errno));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = i18n("%1 is not a regular file").arg(path);
        return false;
    }
    if (st.st_size > MaxSize) {
        *error = i18n("%1 is larger than %2 MiB").arg(path).arg(MaxSize >> 20);
        return false;
    }
    // Without blocking, in case something else took the file's place since.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = i18n("cannot read %1: %2").arg(path, systemError(errno));
        return false;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *error = i18n("%1 is not a regular file").arg(path);
        return false;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = i18n("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    // One byte more than allowed tells a file that grew past the limit meanwhile.
    const QByteArray data = file.read(MaxSize + 1);
    if (file.error() != QFileDevice::NoError) {
        *error = i18n("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    if (data.size() > MaxSize) {
        *error = i18n("%1 is larger than %2 MiB").arg(path).arg(MaxSize >> 20);
        return false;
    }
    if (!data.isEmpty() && !data.startsWith(kHeader) && !data.startsWith(kHeaderCrlf)) {
        *error = i18n("%1 is not a wenlo configuration file").arg(path);
        return false;
    }
    if (!parse(data.toStdString(), sections)) {
        *error = i18n("%1 is damaged").arg(path);
        return false;
    }
    return true;
}

bool ConfigFile::write(const QString& path, const Sections& sections, QString* error)
{
    for (const auto& [name, text] : sections) {
        if (!isSectionName(name)) {
            *error = i18n("cannot save %1: a section named \"%2\" cannot be written; nothing "
                          "was written")
                         .arg(path, printable(name));
            return false;
        }
    }
    if (!mayReplace(path, error))
        return false;
    // Root writes nothing into a user's folder, nor through a user's link.
    if (QString why; !mayWriteAt(path, &why)) {
        *error = i18n("cannot save %1: %2; nothing was written").arg(path, why);
        return false;
    }
    const std::string text = serialise(sections);
    if (qint64(text.size()) > MaxSize) {
        // It would be set aside at the next start as not this host's.
        *error = i18n("cannot save %1: the configuration would be larger than %2 MiB; the file "
                      "on disk is unchanged")
                     .arg(path)
                     .arg(MaxSize >> 20);
        return false;
    }
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        *error
            = i18n("cannot save %1: the folder %2 cannot be made").arg(path, info.absolutePath());
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = i18n("cannot save %1: %2; nothing was written").arg(path, file.errorString());
        return false;
    }
    auto fail = [&](int code) {
        file.cancelWriting();
        *error = i18n("cannot save %1: %2; the file on disk is unchanged")
                     .arg(path, systemError(code));
        return false;
    };
    // Written past QSaveFile's buffer, straight to its temporary file: every step is checked
    // with the system's own reason before the new file may take the old one's place (in the
    // buffer a full disk showed only at commit, which did not look).
    const int fd = file.handle();
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(n < 0 ? errno : ENOSPC);
        done += std::size_t(n);
    }
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        return fail(errno);
    if (!file.commit()) {
        *error = i18n("cannot save %1: %2; the file on disk is unchanged")
                     .arg(path, file.errorString());
        return false;
    }
    return true;
}

QString ConfigFile::setAside(const QString& path, QString* error)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st = {};
    if (::lstat(name.constData(), &st) != 0) {
        *error = systemError(errno);
        return {};
    }
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
        *error = i18n("a device is left as it is");
        return {};
    }
    return moveAside(path, path, error);
}

QString ConfigFile::moveAside(const QString& from, const QString& path, QString* error)
{
    const QByteArray name = QFile::encodeName(from);
    struct stat st = {};
    if (!mayWriteIn(QFileInfo(path).absolutePath(), error))
        return {};
    const QString base = path + QStringLiteral(".broken-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    for (int n = 1; n < 1000; ++n) {
        const QString aside = n == 1 ? base : base + QLatin1Char('-') + QString::number(n);
        const QByteArray target = QFile::encodeName(aside);
        // Never over an earlier one, which would be lost.
        if (::renameat2(AT_FDCWD, name.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE)
            == 0)
            return aside;
        if (errno == EEXIST)
            continue;
        if (errno == EINVAL || errno == ENOSYS) {
            // A file system that cannot promise it: look first.
            if (::lstat(target.constData(), &st) == 0)
                continue;
            if (::rename(name.constData(), target.constData()) == 0)
                return aside;
        }
        *error = systemError(errno);
        return {};
    }
    *error = systemError(EEXIST);
    return {};
}

QString ConfigFile::writeAside(const QString& path, const Sections& sections, QString* error)
{
    // Whole under a temporary name first (one that a killed run leaves is removed later as
    // a save's), then moved to its own.
    QString temporary;
    {
        QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
        file.setAutoRemove(false);
        if (!file.open()) {
            *error = file.errorString();
            return {};
        }
        temporary = file.fileName();
    }
    QString aside;
    if (write(temporary, sections, error))
        aside = moveAside(temporary, path, error);
    if (aside.isEmpty())
        QFile::remove(temporary);
    return aside;
}

namespace {

// A section's lines by key, in their order.
struct Lines {
    std::vector<std::string> order;
    std::map<std::string, std::string> byKey;

    explicit Lines(const std::string& text)
    {
        std::size_t pos = 0;
        while (pos < text.size()) {
            std::size_t nl = text.find('\n', pos);
            if (nl == std::string::npos)
                nl = text.size();
            std::string line = text.substr(pos, nl - pos);
            pos = nl + 1;
            if (line.empty())
                continue;
            const std::string key = line.substr(0, line.find('='));
            if (!byKey.count(key))
                order.push_back(key);
            // The last of a key's lines is the one read.
            byKey[key] = std::move(line);
        }
    }
    const std::string* find(const std::string& key) const
    {
        const auto it = byKey.find(key);
        return it == byKey.end() ? nullptr : &it->second;
    }
};

bool same(const std::string* a, const std::string* b)
{
    return a == b || (a && b && *a == *b);
}

const std::string& sectionOf(const ConfigFile::Sections& sections, const std::string& name)
{
    static const std::string none;
    const auto it = sections.find(name);
    return it == sections.end() ? none : it->second;
}

} // namespace

ConfigFile::Sections ConfigFile::merge(const Sections& diskBase, const Sections& disk,
                                       const Sections& oursBase, const Sections& ours,
                                       Sections* aside, Edits* edits)
{
    std::set<std::string> names;
    for (const Sections* s : {&disk, &ours, &diskBase, &oursBase}) {
        for (const auto& [name, text] : *s)
            names.insert(name);
    }
    Sections result;
    aside->clear();
    for (const std::string& name : names) {
        const Lines bd(sectionOf(diskBase, name));
        const Lines d(sectionOf(disk, name));
        const Lines bo(sectionOf(oursBase, name));
        const Lines o(sectionOf(ours, name));
        // The host's order (its table's), then what only the file has.
        std::vector<std::string> keys = o.order;
        std::set<std::string> listed(keys.begin(), keys.end());
        for (const Lines* l : {&d, &bd, &bo}) {
            for (const std::string& k : l->order) {
                if (listed.insert(k).second)
                    keys.push_back(k);
            }
        }
        std::string merged;
        std::string theirs;
        for (const std::string& key : keys) {
            const std::string* mine = o.find(key);
            const std::string* file = d.find(key);
            const bool hostChanged = !same(mine, bo.find(key));
            const bool fileChanged = !same(file, bd.find(key));
            const std::string* line = mine;
            const std::string* asideLine = mine;
            if (!hostChanged) {
                // A line the file has (or lost) since is the file's, as are lines the host
                // never had; what the file never had is written as the host has it.
                if (fileChanged || file)
                    line = asideLine = file;
                if (fileChanged)
                    edits->kept.push_back('[' + name + "] " + key);
            } else if (fileChanged && !same(mine, file)) {
                line = file;
                edits->conflicts.push_back('[' + name + "] " + key);
            }
            if (line)
                merged += *line + '\n';
            if (asideLine)
                theirs += *asideLine + '\n';
        }
        if (!merged.empty())
            result[name] = merged;
        if (!theirs.empty())
            (*aside)[name] = theirs;
    }
    return result;
}

int ConfigFile::removeStaleTemporaries(const QString& path)
{
    const QFileInfo target(finalTarget(path));
    const QDir dir = target.absoluteDir();
    // QSaveFile's names: the file's own and six random letters. Names that look so by
    // chance ("wenlo.conf.backup") have only one case, and are kept; so are files that do
    // not hold a configuration.
    const QRegularExpression temporary(QStringLiteral("^%1\\.(?=[A-Za-z]*[a-z])(?=[A-Za-z]*[A-Z])"
                                                      "[A-Za-z]{6}$")
                                           .arg(QRegularExpression::escape(target.fileName())));
    const QDateTime stale = QDateTime::currentDateTime().addSecs(-StaleSeconds);
    int removed = 0;
    const QFileInfoList candidates
        = dir.entryInfoList({target.fileName() + QStringLiteral(".??????")},
                            QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& f : candidates) {
        if (!temporary.match(f.fileName()).hasMatch() || f.lastModified() > stale
            || f.ownerId() != ::geteuid())
            continue;
        QFile file(f.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly)
            || file.read(qint64(sizeof kHeader - 1)) != QByteArray(kHeader))
            continue;
        file.close();
        if (file.remove())
            ++removed;
    }
    return removed;
}

} // namespace Wenlo
