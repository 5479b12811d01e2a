// SPDX-License-Identifier: MIT
// Loads plug-in libraries from files and drives their objects' lives.
#pragma once

#include "wenlocore/plugin.h"

#include <QLibrary>
#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace Wenlo {

// Bits of PluginDescriptor::flags that the host reads.
enum : unsigned {
    // Created before the configuration is read (it decides where the configuration lives).
    // The other bits are the plug-ins' own description and change nothing here.
    PluginFlagEarly = 0x10,
};

struct LoadedPlugin {
    std::unique_ptr<QLibrary> library;
    QString file;
    PluginRecord record; // record.plugin is null until created
};

class PluginLoader {
public:
    ~PluginLoader();

    // Opens one library and reads its descriptor. On failure `error` names the file and
    // the reason in one line, and nothing is kept.
    LoadedPlugin* load(const QString& file, QString* error);
    // Every "*.so" in `dir`, in name order; one message per file that is not a plug-in.
    void loadDir(const QString& dir, QStringList* errors);
    // The given files, or every plug-in of `dir` when no file is given.
    void loadAll(const QStringList& files, const QString& dir, QStringList* errors);

    // Creates the plug-in object with its saved settings text; false when the plug-in
    // declines (its create function returned null).
    bool create(LoadedPlugin& p, const std::string& settings);
    // Destroys every created object, the last created first.
    void destroyAll();
    // Unloads the libraries (objects must be gone).
    void unloadAll();

    std::vector<std::unique_ptr<LoadedPlugin>>& plugins() { return m_plugins; }
    LoadedPlugin* find(const std::string& name);

private:
    std::vector<std::unique_ptr<LoadedPlugin>> m_plugins;
    std::vector<LoadedPlugin*> m_created;
    unsigned m_nextBase = 0x100;
};

} // namespace Wenlo
