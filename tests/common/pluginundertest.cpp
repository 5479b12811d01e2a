// SPDX-License-Identifier: MIT
#include "pluginundertest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace TestHarness {

// Finds plug-in modules in the build's plug-in folder, opens one and makes plug-ins through its
// descriptor. create() calls load() itself, so callers need no order of their own. A step that
// fails leaves its reason in m_error and can be tried again.
QString pluginPath(const QString& name)
{
    return QStringLiteral(WENLO_PLUGIN_DIR "/") + name + QStringLiteral(".so");
}

QStringList pluginFiles()
{
    QStringList files;
    const QDir dir(QStringLiteral(WENLO_PLUGIN_DIR));
    for (const QString& name : dir.entryList({QStringLiteral("*.so")}, QDir::Files, QDir::Name))
        files << dir.absoluteFilePath(name);
    return files;
}

PluginUnderTest::PluginUnderTest(const QString& nameOrPath, Library library)
    : m_file(nameOrPath.contains(QLatin1Char('/')) ? nameOrPath : pluginPath(nameOrPath)),
      m_kind(library)
{
}

bool PluginUnderTest::load()
{
    // m_info is set last, so it marks a load in which every step succeeded.
    if (m_info)
        return true;
    // The file is chosen once: a later attempt, after the library failed to open, uses the same
    // copy again.
    if (m_library.fileName().isEmpty()) {
        QString file = m_file;
        // The loader gives one shared mapping for one file, so only a different file brings fresh
        // static data.
        if (m_kind == OwnCopy) {
            // The copy goes with this object; the module stays mapped after it is gone.
            m_copyDir = std::make_unique<QTemporaryDir>();
            file = m_copyDir->filePath(QFileInfo(m_file).fileName());
            if (!m_copyDir->isValid() || !QFile::copy(m_file, file)) {
                m_error = m_file + QStringLiteral(": no copy in a folder of its own");
                // The library has no file name yet, so the next load() starts over with a new
                // folder.
                m_copyDir.reset();
                return false;
            }
        }
        m_library.setFileName(file);
    }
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

std::unique_ptr<Wenlo::Plugin> PluginUnderTest::create(const char* settings, unsigned base,
                                                       std::uint32_t flags)
{
    if (!load())
        return nullptr;
    const Wenlo::PluginDescriptor* descriptor = info();
    // Both the descriptor and its create pointer may be null, and each is checked before the call.
    if (!descriptor || !descriptor->create) {
        m_error = m_library.fileName() + QStringLiteral(": no create function");
        return nullptr;
    }
    // The caller owns the plug-in. A null from the module's create is passed on as it is, with
    // m_error left unchanged.
    return std::unique_ptr<Wenlo::Plugin>(descriptor->create(base, flags, settings));
}

} // namespace TestHarness
