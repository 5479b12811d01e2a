// SPDX-License-Identifier: MIT
#include "pluginloader.h"

#include "wenlocore/host.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <elf.h>
#include <link.h>

namespace Wenlo {

namespace {

// Sections of the configuration that are the host's own, not a plug-in's.
const char* const kHostSections[] = {"_core", "_host"};

// Why a plug-in's name cannot name its section of the configuration, or empty.
QString nameProblem(const QString& name)
{
    if (name.isEmpty())
        return i18n("its name is empty");
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return i18n("its name holds a line break or another control character");
    }
    for (const char* reserved : kHostSections) {
        if (name == QLatin1String(reserved))
            return i18n("its name %1 is the host's own").arg(name);
    }
    return {};
}

// Why the dynamic loader must not be given `path`, or empty. It maps the segments a
// library's program headers describe, and one that reaches past the end of the file (a
// cut-off copy) faults when touched. Files of another class or byte order, and files
// that are no ELF files at all, are left to the loader, which refuses them unmapped.
QString elfProblem(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    const quint64 size = quint64(file.size());
    ElfW(Ehdr) header;
    if (file.read(reinterpret_cast<char*>(&header), sizeof header) != qint64(sizeof header)
        || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0
        || header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32)
        || header.e_ident[EI_DATA] != (Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? ELFDATA2LSB : ELFDATA2MSB))
        return {};
    const auto truncated = [size](quint64 needed) {
        return i18n("cut off: the file has %1 bytes, its segments need %2").arg(size).arg(needed);
    };
    if (header.e_phnum == 0 || header.e_phentsize != sizeof(ElfW(Phdr)))
        return i18n("damaged: no usable program headers");
    const quint64 tableEnd = quint64(header.e_phoff) + quint64(header.e_phnum) * sizeof(ElfW(Phdr));
    if (quint64(header.e_phoff) > size || tableEnd > size)
        return truncated(tableEnd);
    if (!file.seek(qint64(header.e_phoff)))
        return file.errorString();
    quint64 needed = 0;
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment;
        if (file.read(reinterpret_cast<char*>(&segment), sizeof segment) != qint64(sizeof segment))
            return truncated(tableEnd);
        const quint64 offset = segment.p_offset;
        const quint64 length = segment.p_filesz;
        if (offset > ~quint64(0) - length)
            return i18n("damaged: a segment lies beyond any file");
        needed = std::max(needed, offset + length);
    }
    if (needed > size)
        return truncated(needed);
    return {};
}

// A file name on one line: control characters as escapes.
QString oneLine(const QString& file)
{
    QString out;
    for (const QChar c : file) {
        if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// The system's reason from QLibrary's message ("Cannot load library F: (F: reason)").
QString loaderReason(const QString& message)
{
    QString reason = message;
    const qsizetype colon = reason.lastIndexOf(QLatin1String(": "));
    if (colon >= 0)
        reason = reason.mid(colon + 2);
    reason = reason.trimmed();
    while (reason.endsWith(QLatin1Char(')'))
           && reason.count(QLatin1Char(')')) > reason.count(QLatin1Char('(')))
        reason.chop(1);
    return reason.trimmed();
}

} // namespace

PluginLoader::~PluginLoader()
{
    destroyAll();
    unloadAll();
}

LoadedPlugin* PluginLoader::load(const QString& path, QString* error)
{
    const QFileInfo info(path);
    const QString file = oneLine(path);
    const QString name = info.completeBaseName();
    if (!info.isFile()) {
        *error = i18n("%1: not a plug-in (%2)")
                     .arg(file, info.exists() ? i18n("not a regular file") : i18n("no such file"));
        return nullptr;
    }
    if (const QString problem = nameProblem(name); !problem.isEmpty()) {
        *error = i18n("%1: not loaded: %2").arg(file, problem);
        return nullptr;
    }
    if (find(name.toStdString())) {
        *error = i18n("%1: not loaded: a plug-in named %2 is loaded already").arg(file, name);
        return nullptr;
    }
    if (const QString problem = elfProblem(info.absoluteFilePath()); !problem.isEmpty()) {
        *error = i18n("%1: not a plug-in (%2)").arg(file, problem);
        return nullptr;
    }
    auto lib = std::make_unique<QLibrary>(info.absoluteFilePath());
    // Resolve symbols at load so a library built against something else fails here.
    lib->setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!lib->load()) {
        *error = i18n("%1: not a plug-in (%2)").arg(file, loaderReason(lib->errorString()));
        return nullptr;
    }
    using InfoFn = const PluginDescriptor* (*)();
    auto infoFn = reinterpret_cast<InfoFn>(lib->resolve("GetPluginInfo"));
    if (!infoFn) {
        lib->unload();
        *error = i18n("%1: not a plug-in (%2)").arg(file, i18n("no GetPluginInfo"));
        return nullptr;
    }
    const PluginDescriptor* descriptor = infoFn();
    if (!descriptor || !descriptor->create || !descriptor->title) {
        lib->unload();
        *error = i18n("%1: not a plug-in (%2)")
                     .arg(file, i18n("GetPluginInfo gave no usable descriptor"));
        return nullptr;
    }
    auto p = std::make_unique<LoadedPlugin>();
    p->library = std::move(lib);
    p->file = info.absoluteFilePath();
    p->record.name = name.toStdString();
    p->record.info = descriptor;
    m_plugins.push_back(std::move(p));
    return m_plugins.back().get();
}

void PluginLoader::loadDir(const QString& dir, QStringList* errors)
{
    QDir d(dir);
    // Folders, FIFOs and broken links by a plug-in's name are listed too, so that they are
    // reported rather than passed over.
    const QStringList files
        = d.entryList({QStringLiteral("*.so")},
                      QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& f : files) {
        QString error;
        if (!load(d.filePath(f), &error))
            errors->append(error);
    }
}

void PluginLoader::loadAll(const QStringList& files, const QString& dir, QStringList* errors)
{
    if (files.isEmpty()) {
        loadDir(dir, errors);
        return;
    }
    for (const QString& f : files) {
        QString error;
        if (!load(f, &error))
            errors->append(error);
    }
}

bool PluginLoader::create(LoadedPlugin& p, const std::string& settings)
{
    if (p.record.plugin)
        return true;
    p.record.base = m_nextBase;
    m_nextBase += 0x100;
    Plugin* plugin = p.record.info->create(p.record.base, 0, settings.c_str());
    if (!plugin)
        return false;
    p.record.plugin = plugin;
    m_created.push_back(&p);
    return true;
}

void PluginLoader::destroyAll()
{
    while (!m_created.empty()) {
        LoadedPlugin* p = m_created.back();
        m_created.pop_back();
        Plugin* plugin = p->record.plugin;
        p->record.plugin = nullptr;
        delete plugin;
    }
}

void PluginLoader::unloadAll()
{
    for (auto& p : m_plugins) {
        if (p->library && p->library->isLoaded())
            p->library->unload();
    }
    m_plugins.clear();
}

LoadedPlugin* PluginLoader::find(const std::string& name)
{
    auto it = std::find_if(m_plugins.begin(), m_plugins.end(),
                           [&](const auto& p) { return p->record.name == name; });
    return it == m_plugins.end() ? nullptr : it->get();
}

} // namespace Wenlo
