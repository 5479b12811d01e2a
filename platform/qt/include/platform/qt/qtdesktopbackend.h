// SPDX-License-Identifier: MIT
// What the real desktops of this program share, whatever reaches their windows (the X11
// desktop, or the toolkit alone): the metrics of the toolkit's settings, the monotonic millisecond
// counter, the user's configuration folder as the application-data folder, and the registry as an
// INI file there (settingsregistry.h), so a setting made on one desktop holds on the other.
#pragma once

#include "platform/backend.h"

#include <memory>

namespace win {

class SettingsRegistry;

class WENLO_PLATFORM_EXPORT QtDesktopBackend : public Backend {
public:
    QtDesktopBackend();
    ~QtDesktopBackend() override;

    // The metrics that do not depend on the screen (border, double-click distance).
    int systemMetric(int index) const override;
    DWORD tickCount() const override;
    bool appDataFolder(std::u16string* folder, bool create) override;

    bool regKeyExists(const std::string& key) const override;
    bool regCreateKey(const std::string& key) override;
    bool regGetValue(const std::string& key, const std::string& name, DWORD* type,
                     std::string* data) const override;
    bool regSetValue(const std::string& key, const std::string& name, DWORD type,
                     const std::string& data) override;
    bool regDeleteValue(const std::string& key, const std::string& name) override;
    bool regHasSubKeys(const std::string& key) const override;
    bool regDeleteKey(const std::string& key) override;

private:
    std::unique_ptr<SettingsRegistry> m_registry;
};

} // namespace win
