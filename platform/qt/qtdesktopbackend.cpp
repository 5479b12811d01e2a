// SPDX-License-Identifier: MIT
#include "platform/qt/qtdesktopbackend.h"

#include "settingsregistry.h"

#include "wenlocore/host.h"
#include "wenlocore/userfolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStyleHints>

#include <ctime>

namespace win {

// Answers desktop queries made in Win32 terms: a tick count, metrics, the settings folder and the
// registry. The registry methods keep nothing here; each hands its arguments to the one
// SettingsRegistry made in the constructor and returns its answer unchanged. The clock, the
// double-click distance and the folder are asked afresh at every call.
QtDesktopBackend::QtDesktopBackend() : m_registry(std::make_unique<SettingsRegistry>()) {}

QtDesktopBackend::~QtDesktopBackend() = default;

DWORD QtDesktopBackend::tickCount() const
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The sum is made in 64 bits and then cut to 32, so the count wraps to 0 after 4294967296 ms,
    // about 49.7 days. 5 s and 250000000 ns give 5250.
    return DWORD(std::uint64_t(ts.tv_sec) * 1000u + std::uint64_t(ts.tv_nsec) / 1000000u);
}

int QtDesktopBackend::systemMetric(int index) const
{
    switch (index) {
    case SM_CXBORDER:
        return 1;
    case SM_CXDOUBLECLK: {
        const int distance = QGuiApplication::styleHints()->mouseDoubleClickDistance();
        return distance > 0 ? distance : 4;
    }
    default:
        return 0;
    }
}

bool QtDesktopBackend::appDataFolder(std::u16string* folder, bool create)
{
    // No folder at all where the user's home is unusable, rather than one every such
    // user would share ("/.config").
    const QString path = Wenlo::userConfigFolder();
    // Without create the path is returned even if no folder is there. With it, a folder is made
    // only when missing, and a failure returns before *folder is touched.
    if (path.isEmpty()
        || (create && !QFileInfo(path).isDir()
            && !Wenlo::makedir(QFile::encodeName(path).constData())))
        return false;
    *folder = QDir::toNativeSeparators(path).toStdU16String();
    return true;
}

bool QtDesktopBackend::regKeyExists(const std::string& key) const
{
    return m_registry->keyExists(key);
}

bool QtDesktopBackend::regCreateKey(const std::string& key)
{
    return m_registry->createKey(key);
}

bool QtDesktopBackend::regGetValue(const std::string& key, const std::string& name, DWORD* type,
                                   std::string* data) const
{
    return m_registry->getValue(key, name, type, data);
}

bool QtDesktopBackend::regSetValue(const std::string& key, const std::string& name, DWORD type,
                                   const std::string& data)
{
    return m_registry->setValue(key, name, type, data);
}

bool QtDesktopBackend::regDeleteValue(const std::string& key, const std::string& name)
{
    return m_registry->deleteValue(key, name);
}

bool QtDesktopBackend::regHasSubKeys(const std::string& key) const
{
    return m_registry->hasSubKeys(key);
}

bool QtDesktopBackend::regDeleteKey(const std::string& key)
{
    return m_registry->deleteKey(key);
}

} // namespace win
