// SPDX-License-Identifier: MIT
#include "pluginfile.h"

#include <QDir>

namespace TestHarness {

QString pluginPath(const QString& name)
{
    return QStringLiteral(WENLO_PLUGIN_DIR "/") + name + QStringLiteral(".so");
}

QStringList pluginFiles()
{
    QStringList files;
    const QDir dir(QStringLiteral(WENLO_PLUGIN_DIR));
    // A missing folder yields an empty list rather than an error; the filter leaves out
    // directories whose names end in .so.
    for (const QString& name : dir.entryList({QStringLiteral("*.so")}, QDir::Files, QDir::Name))
        files << dir.absoluteFilePath(name);
    return files;
}

PluginFile::PluginFile(const QString& nameOrPath)
    : m_library(nameOrPath.contains(QLatin1Char('/')) ? nameOrPath : pluginPath(nameOrPath))
{
}

bool PluginFile::load()
{
    // m_info is set only once both steps below have succeeded, so a failed call leaves it null and
    // the next one tries again.
    if (m_info)
        return true;
    if (!m_library.load()) {
        m_error = m_library.errorString();
        return false;
    }
    m_info = reinterpret_cast<InfoFunction>(m_library.resolve("GetPluginInfo"));
    if (!m_info) {
        m_error = m_library.fileName() + QStringLiteral(": no GetPluginInfo");
        return false;
    }
    return true;
}

} // namespace TestHarness
