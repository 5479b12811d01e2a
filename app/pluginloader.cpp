#include "pluginloader.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace Wenlo {

PluginLoader::~PluginLoader()
{
    destroyAll();
    unloadAll();
}

LoadedPlugin* PluginLoader::load(const QString& file, QString* error)
{
    const QFileInfo info(file);
    const QString name = info.completeBaseName();
    if (!info.isFile()) {
        *error = QStringLiteral("%1: not a plug-in (no such file)").arg(file);
        return nullptr;
    }
    if (find(name.toStdString())) {
        *error = QStringLiteral("%1: not loaded (a plug-in named %2 is loaded already)")
                     .arg(file, name);
        return nullptr;
    }
    auto lib = std::make_unique<QLibrary>(info.absoluteFilePath());
    // Resolve symbols at load so a library built against something else fails here.
    lib->setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!lib->load()) {
        QString reason = lib->errorString();
        const int colon = reason.lastIndexOf(QLatin1String(": "));
        if (colon >= 0)
            reason = reason.mid(colon + 2);
        *error = QStringLiteral("%1: not a plug-in (%2)").arg(file, reason.trimmed());
        return nullptr;
    }
    using InfoFn = const PluginDescriptor* (*)();
    auto infoFn = reinterpret_cast<InfoFn>(lib->resolve("GetPluginInfo"));
    if (!infoFn) {
        lib->unload();
        *error = QStringLiteral("%1: not a plug-in (no GetPluginInfo)").arg(file);
        return nullptr;
    }
    const PluginDescriptor* descriptor = infoFn();
    if (!descriptor || !descriptor->create || !descriptor->title) {
        lib->unload();
        *error = QStringLiteral("%1: not a plug-in (GetPluginInfo gave no usable descriptor)")
                     .arg(file);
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
    const QStringList files = d.entryList({QStringLiteral("*.so")}, QDir::Files, QDir::Name);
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
