// SPDX-License-Identifier: MIT
// For tests that run the host itself (wenlohost): its options on the simulated desktop,
// a configuration folder of the test's own, and the plug-ins with desktop effects.
#pragma once

#include "pluginundertest.h"
#include "simdesktopchoice.h"

#include "configfile.h"
#include "host.h"

#include <QFile>
#include <QTemporaryDir>

namespace TestHarness {

// A host on the desktop `desktop` names ("sim", registered here, or "x11") with its
// configuration file at `configPath` (empty: the one its home directory names), loading
// the plug-ins named ("keepabove", or a path with a slash) and no others; with none named,
// no plug-in at all.
inline Wenlo::HostOptions hostOptions(const QString& desktop, const QString& configPath,
                                      const QStringList& plugins = {})
{
    if (desktop == QLatin1String("sim"))
        registerSimDesktop();
    Wenlo::HostOptions options;
    options.desktop = desktop;
    options.configPath = configPath;
    for (const QString& name : plugins)
        options.pluginFiles << (name.contains(QLatin1Char('/')) ? name : pluginPath(name));
    options.loadPlugins = !plugins.isEmpty();
    return options;
}

// The same on the simulated desktop.
inline Wenlo::HostOptions simHostOptions(const QString& configPath, const QStringList& plugins = {})
{
    return hostOptions(QStringLiteral("sim"), configPath, plugins);
}

// What the host and plug-ins make below the user's configuration folder (the default
// home directory) goes below `dir` instead, for the rest of the test process.
inline void useConfigHomeIn(const QTemporaryDir& dir)
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("xdg"))));
}

// The plug-ins whose effects depend on what the desktop can do, as files.
inline QStringList effectPluginFiles()
{
    return {pluginPath(QStringLiteral("keepabove")), pluginPath(QStringLiteral("transparent")),
            pluginPath(QStringLiteral("edgebar")), pluginPath(QStringLiteral("idlewatch"))};
}

// A host for the effect plug-ins with its configuration in `dir`: `sections` written to
// dir/wenlo.conf first, which `configPath` then names. False, with `error` set, when the
// file cannot be written.
inline bool effectHostIn(const QTemporaryDir& dir, const Wenlo::ConfigFile::Sections& sections,
                         Wenlo::HostOptions* options, QString* error)
{
    useConfigHomeIn(dir);
    options->configPath = dir.filePath(QStringLiteral("wenlo.conf"));
    options->pluginFiles = effectPluginFiles();
    return Wenlo::ConfigFile::write(options->configPath, sections, error);
}

} // namespace TestHarness
