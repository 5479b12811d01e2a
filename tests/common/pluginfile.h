// SPDX-License-Identifier: MIT
// A plug-in module opened from its file as the host opens it: the library, and the
// descriptor its one export, GetPluginInfo, hands out.
#pragma once

#include "wenlocore/plugin.h"

#include <QFunctionPointer>
#include <QLibrary>
#include <QString>
#include <QStringList>

namespace TestHarness {

// The file of a plug-in built into the plug-in folder, by its name ("keepabove").
QString pluginPath(const QString& name);
// Every plug-in module in the plug-in folder, as paths in name order.
QStringList pluginFiles();

class PluginFile {
public:
    // A bare name is a plug-in of the plug-in folder; anything with a slash is a path.
    explicit PluginFile(const QString& nameOrPath);
    PluginFile(const PluginFile&) = delete;
    PluginFile& operator=(const PluginFile&) = delete;

    // Opens the module and finds GetPluginInfo in it; false with errorString() when
    // either fails. Opening it again is harmless.
    bool load();
    QString errorString() const { return m_error; }

    // What GetPluginInfo returns at this call; null until load() succeeded.
    const Wenlo::PluginDescriptor* info() const { return m_info ? m_info() : nullptr; }
    // Any other symbol of the module, to show what it does not export.
    QFunctionPointer resolve(const char* symbol) { return m_library.resolve(symbol); }

private:
    using InfoFunction = const Wenlo::PluginDescriptor* (*)();

    QLibrary m_library;
    InfoFunction m_info = nullptr;
    QString m_error;
};

} // namespace TestHarness
