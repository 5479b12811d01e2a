// SPDX-License-Identifier: MIT
// A plug-in module opened from its file as the host opens it, and the plug-ins its
// descriptor's create function makes: the one way the tests make a plug-in outside the
// host.
#pragma once

#include "wenlocore/plugin.h"

#include <QFunctionPointer>
#include <QLibrary>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>

namespace TestHarness {

// The file of a plug-in built into the plug-in folder, by its name ("keepabove").
QString pluginPath(const QString& name);
// Every plug-in module in the plug-in folder, as paths in name order.
QStringList pluginFiles();

class PluginUnderTest {
public:
    // Shared: the module as the process has it, opened once whatever the number of
    // PluginUnderTests that name it. OwnCopy: a copy of the file of its own, so that the
    // module's library-wide state starts empty.
    enum Library { Shared, OwnCopy };
    // The base a plug-in is made with where the test does not care which.
    static constexpr unsigned kBase = 0x1000;

    // A bare name is a plug-in of the plug-in folder; anything with a slash is a path.
    explicit PluginUnderTest(const QString& nameOrPath, Library library = Shared);
    PluginUnderTest(const PluginUnderTest&) = delete;
    PluginUnderTest& operator=(const PluginUnderTest&) = delete;

    // Opens the module and finds GetPluginInfo in it; false with errorString() when
    // either fails. Opening it again is harmless.
    bool load();
    QString errorString() const { return m_error; }

    // What GetPluginInfo returns at this call; null until load() succeeded.
    const Wenlo::PluginDescriptor* info() const { return m_info ? m_info() : nullptr; }
    // Any other symbol of the module, to show what it does not export.
    QFunctionPointer resolve(const char* symbol) { return m_library.resolve(symbol); }

    // A plug-in made as the host makes one: the descriptor's create(base, flags, settings),
    // the module opened first where it is not yet. Null where the module cannot be opened
    // (errorString() says why) or create gives none. The plug-in may outlive this object:
    // a module stays loaded until the process ends.
    std::unique_ptr<Wenlo::Plugin> create(const char* settings = nullptr, unsigned base = kBase,
                                          std::uint32_t flags = 0);

private:
    using InfoFunction = const Wenlo::PluginDescriptor* (*)();

    QString m_file;
    Library m_kind;
    std::unique_ptr<QTemporaryDir> m_copyDir;
    QLibrary m_library;
    InfoFunction m_info = nullptr;
    QString m_error;
};

} // namespace TestHarness
