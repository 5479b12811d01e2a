// SPDX-License-Identifier: MIT
#include "settingsregistry.h"

#include "platform/qt/notice.h"
#include "wenlocore/userfolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>
#include <map>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

namespace {

// Stored names are escaped (see encodeName), so these two can never be a value's own name.
const QString kDefaultValueName = QStringLiteral("@");
// Keeps a key that has no values: a settings group without entries is not written.
const QString kKeyMarker = QStringLiteral("@key");

// '/' and '\' are structure to QSettings, '@' marks our own entries, '%' escapes.
QString encodeName(const QString& name)
{
    if (name.isEmpty())
        return kDefaultValueName;
    QString out;
    for (QChar c : name) {
        if (c == u'%' || c == u'/' || c == u'\\' || c == u'@')
            out += u'%' + QString::number(c.unicode(), 16).toUpper().rightJustified(2, u'0');
        else
            out += c;
    }
    return out;
}

QString decodeName(const QString& stored)
{
    if (stored == kDefaultValueName)
        return QString();
    QString out;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        bool ok = false;
        if (stored[i] == u'%' && i + 2 < stored.size()) {
            const ushort c = stored.mid(i + 1, 2).toUShort(&ok, 16);
            if (ok) {
                out += QChar(c);
                i += 2;
                continue;
            }
        }
        out += stored[i];
    }
    return out;
}

QString findName(const QStringList& stored, const QString& name)
{
    for (const QString& s : stored) {
        if (s != kKeyMarker && decodeName(s).compare(name, Qt::CaseInsensitive) == 0)
            return s;
    }
    return QString();
}

// The settings group of a registry key, each part spelled as it exists already.
// *exists tells whether the whole key exists.
QString groupOf(QSettings& settings, const std::string& key, bool* exists)
{
    const QStringList parts = QString::fromStdString(key).split(u'\\', Qt::SkipEmptyParts);
    QString path;
    *exists = true;
    for (const QString& part : parts) {
        QString spelled;
        if (*exists) {
            if (!path.isEmpty())
                settings.beginGroup(path);
            spelled = findName(settings.childGroups(), part);
            if (!path.isEmpty())
                settings.endGroup();
            *exists = !spelled.isEmpty();
        }
        if (spelled.isEmpty())
            spelled = encodeName(part);
        path = path.isEmpty() ? spelled : path + u'/' + spelled;
    }
    return path;
}

QString entry(const QString& group, const QString& name)
{
    return group.isEmpty() ? name : group + u'/' + name;
}

QStringList valueNames(QSettings& settings, const QString& group)
{
    if (group.isEmpty())
        return settings.childKeys();
    settings.beginGroup(group);
    const QStringList keys = settings.childKeys();
    settings.endGroup();
    return keys;
}

// A text value with its one terminating zero reads as text in the file; every other value
// keeps its exact bytes in hex, like a registry export.
QString encodeValue(DWORD type, const std::string& data)
{
    if (type == REG_SZ && !data.empty() && data.find('\0') == data.size() - 1) {
        const QByteArray bytes(data.data(), qsizetype(data.size() - 1));
        const QString text = QString::fromUtf8(bytes);
        if (text.toUtf8() == bytes)
            return QStringLiteral("sz:") + text;
    }
    if (type == REG_DWORD && data.size() == 4) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | uint8_t(data[std::size_t(i)]);
        return QStringLiteral("dword:%1").arg(v, 8, 16, QChar(u'0'));
    }
    QString out = QStringLiteral("hex(%1):").arg(type);
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i)
            out += u',';
        out += QStringLiteral("%1").arg(uint8_t(data[i]), 2, 16, QChar(u'0'));
    }
    return out;
}

bool decodeValue(const QString& text, DWORD* type, std::string* data)
{
    if (text.startsWith(QLatin1String("sz:"))) {
        *type = REG_SZ;
        *data = text.mid(3).toStdString();
        data->push_back('\0');
        return true;
    }
    bool ok = false;
    if (text.startsWith(QLatin1String("dword:"))) {
        const QString digits = text.mid(6);
        const uint32_t v = digits.toUInt(&ok, 16);
        if (!ok || digits.size() != 8)
            return false;
        *type = REG_DWORD;
        data->clear();
        for (int i = 0; i < 4; ++i)
            data->push_back(char((v >> (8 * i)) & 0xFF));
        return true;
    }
    if (!text.startsWith(QLatin1String("hex(")))
        return false;
    const qsizetype close = text.indexOf(QLatin1String("):"));
    if (close < 0)
        return false;
    const DWORD t = text.mid(4, close - 4).toUInt(&ok);
    if (!ok)
        return false;
    std::string bytes;
    const QString list = text.mid(close + 2);
    if (!list.isEmpty()) {
        for (const QString& b : list.split(u',')) {
            const uint v = b.toUInt(&ok, 16);
            if (!ok || b.size() != 2)
                return false;
            bytes.push_back(char(v));
        }
    }
    *type = t;
    *data = std::move(bytes);
    return true;
}

// Writes are refused where the file is unreadable or broken, so that it is not replaced by
// what little this one write holds.
bool writable(QSettings& settings)
{
    if (settings.status() != QSettings::NoError)
        return false;
    // Root neither writes into a user's folder nor through a user's link.
    QString why;
    if (!Wenlo::mayWriteAt(settings.fileName(), &why)) {
        notice(why);
        return false;
    }
    QDir().mkpath(QFileInfo(settings.fileName()).absolutePath());
    return settings.isWritable();
}

// QSettings keeps each file it has read in a cache of the process and reads it again only
// when its size or its modification time (to the millisecond) differ from what it saw.
// A file that replaces another within the same tick of the file system's coarse clock,
// with a value of the same length, would go unnoticed and the old value be read back. So
// every version of the file is given a modification time later than the one it replaces.
bool laterThanTarget(const QByteArray& scratch, const QByteArray& target)
{
    struct stat old = {};
    struct stat now = {};
    if (::stat(target.constData(), &old) != 0)
        return true; // nothing to replace
    if (::stat(scratch.constData(), &now) != 0)
        return false;
    auto msecs = [](const timespec& t) { return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000; };
    const qint64 oldMs = msecs(old.st_mtim);
    if (msecs(now.st_mtim) > oldMs)
        return true;
    const qint64 next = oldMs + 1;
    const timespec times[2] = {{0, UTIME_OMIT}, {time_t(next / 1000), long(next % 1000) * 1000000}};
    return ::utimensat(AT_FDCWD, scratch.constData(), times, 0) == 0;
}

// Writes the entries of `current` with `change` made to them. QSettings does not notice a
// full disk: the file it writes replaces the old one cut short, or empty, and it reports
// success. So the new entries go to a scratch file beside the old one, are read back and
// compared, and only then take the old file's place; `current` itself is never changed, so
// it writes nothing when it goes.
template<typename Change> bool commit(QSettings& current, Change change)
{
    QFileInfo info(current.fileName());
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    const QString target = info.absoluteFilePath();
    QTemporaryFile scratchFile(target + QStringLiteral(".saving-XXXXXX"));
    if (!scratchFile.open())
        return false;
    const QString scratch = scratchFile.fileName();
    std::map<QString, QVariant> expected;
    {
        QSettings out(scratch, QSettings::IniFormat);
        for (const QString& key : current.allKeys())
            out.setValue(key, current.value(key));
        change(out);
        out.sync();
        if (out.status() != QSettings::NoError)
            return false;
        for (const QString& key : out.allKeys())
            expected[key] = out.value(key);
    }
    // A settings object without changes of its own reads the file from the disk.
    QSettings written(scratch, QSettings::IniFormat);
    const QStringList keys = written.allKeys();
    if (written.status() != QSettings::NoError || std::size_t(keys.size()) != expected.size())
        return false;
    for (const QString& key : keys) {
        const auto it = expected.find(key);
        if (it == expected.end() || it->second != written.value(key))
            return false;
    }
    const QByteArray scratchPath = QFile::encodeName(scratch);
    const QByteArray targetPath = QFile::encodeName(target);
    if (!laterThanTarget(scratchPath, targetPath))
        return false;
    return ::rename(scratchPath.constData(), targetPath.constData()) == 0;
}

// The largest file taken for a registry; it holds a few short values.
constexpr qint64 kMaxFileSize = qint64(16) << 20;

// Whether QSettings may be given the file: nothing there yet (or a link to nothing), or a
// regular file of a sane size. It would wait forever on a FIFO, read a link to /dev/zero
// until the memory is gone, and save over a device node with a plain file. Such a file
// is neither read nor written, and the user hears of it once.
bool usable(const QString& file)
{
    struct stat st = {};
    QString problem;
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        st.st_mode = S_IFREG; // missing, or unreachable: QSettings finds out without harm
    if (!S_ISREG(st.st_mode))
        problem = QCoreApplication::translate(
                      "Wenlo",
                      "%1 is not a regular file; the settings in it are neither read "
                      "nor changed")
                      .arg(file);
    else if (st.st_size > kMaxFileSize)
        problem = QCoreApplication::translate(
                      "Wenlo",
                      "%1 is larger than %2 MiB; the settings in it are neither read "
                      "nor changed")
                      .arg(file)
                      .arg(kMaxFileSize >> 20);
    // Told once while the problem lasts, again if it comes back after it was mended.
    static std::map<QString, QString> told;
    if (problem.isEmpty()) {
        told.erase(file);
        return true;
    }
    QString& last = told[file];
    if (last != problem)
        notice(problem);
    last = problem;
    return false;
}

// Opens the registry file for one call and finds the group of `key`; then
// `use(settings, group, exists)` answers. A file that is missing or not fit to be read
// makes the call fail.
template<typename Use> bool withGroup(const QString& file, const std::string& key, Use use)
{
    if (file.isEmpty() || !usable(file))
        return false;
    QSettings settings(file, QSettings::IniFormat);
    bool exists = false;
    const QString group = groupOf(settings, key, &exists);
    return use(settings, group, exists);
}

// The same for a call on a key that must exist: `use(settings, group)` answers for it.
template<typename Use> bool withKey(const QString& file, const std::string& key, Use use)
{
    return withGroup(file, key, [&](QSettings& settings, const QString& group, bool exists) {
        return exists && use(settings, group);
    });
}

} // namespace

SettingsRegistry::SettingsRegistry(const QString& file) : m_file(file) {}

QString SettingsRegistry::fileName() const
{
    if (!m_file.isEmpty())
        return m_file;
    const QString config = Wenlo::userConfigFolder();
    return config.isEmpty() ? QString() : config + QStringLiteral("/wenlo/registry.ini");
}

bool SettingsRegistry::keyExists(const std::string& key) const
{
    return withKey(fileName(), key, [](QSettings&, const QString&) { return true; });
}

bool SettingsRegistry::createKey(const std::string& key)
{
    return withGroup(fileName(), key, [](QSettings& settings, const QString& group, bool exists) {
        if (exists)
            return true;
        if (!writable(settings))
            return false;
        return commit(settings,
                      [&](QSettings& out) { out.setValue(entry(group, kKeyMarker), QString()); });
    });
}

bool SettingsRegistry::getValue(const std::string& key, const std::string& name, DWORD* type,
                                std::string* data) const
{
    return withKey(fileName(), key, [&](QSettings& settings, const QString& group) {
        const QString stored = findName(valueNames(settings, group), QString::fromStdString(name));
        if (stored.isEmpty())
            return false;
        return decodeValue(settings.value(entry(group, stored)).toString(), type, data);
    });
}

bool SettingsRegistry::setValue(const std::string& key, const std::string& name, DWORD type,
                                const std::string& data)
{
    return withKey(fileName(), key, [&](QSettings& settings, const QString& group) {
        if (!writable(settings))
            return false;
        const QString qname = QString::fromStdString(name);
        QString stored = findName(valueNames(settings, group), qname);
        if (stored.isEmpty())
            stored = encodeName(qname);
        return commit(settings, [&](QSettings& out) {
            out.setValue(entry(group, stored), encodeValue(type, data));
        });
    });
}

bool SettingsRegistry::deleteValue(const std::string& key, const std::string& name)
{
    return withKey(fileName(), key, [&](QSettings& settings, const QString& group) {
        const QString stored = findName(valueNames(settings, group), QString::fromStdString(name));
        if (stored.isEmpty() || !writable(settings))
            return false;
        return commit(settings, [&](QSettings& out) { out.remove(entry(group, stored)); });
    });
}

bool SettingsRegistry::hasSubKeys(const std::string& key) const
{
    return withKey(fileName(), key, [](QSettings& settings, const QString& group) {
        settings.beginGroup(group);
        return !settings.childGroups().isEmpty();
    });
}

bool SettingsRegistry::deleteKey(const std::string& key)
{
    return withKey(fileName(), key, [](QSettings& settings, const QString& group) {
        if (group.isEmpty() || !writable(settings))
            return false;
        settings.beginGroup(group);
        const bool leaf = settings.childGroups().isEmpty();
        settings.endGroup();
        if (!leaf)
            return false;
        return commit(settings, [&](QSettings& out) { out.remove(group); });
    });
}

} // namespace platform
