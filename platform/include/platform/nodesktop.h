// SPDX-License-Identifier: MIT
// The desktop of a process that has none: before one is chosen, and where none can be.
// Every operation fails with its failure value (FALSE, 0 or null), as a Windows call does
// when the service behind it is missing; it offers no module, no effect and no window, so
// code running on it changes nothing anywhere and learns that nothing was done.
#pragma once

#include "platform/backend.h"

namespace platform {

// One object stands behind every service, none of which does anything.
class WENLO_PLATFORM_EXPORT NoDesktop : public Windows,
                                        public Shell,
                                        public Input,
                                        public Registry,
                                        public Modules,
                                        public Clocks,
                                        public Backend {
public:
    NoDesktop();

    const char* name() const override { return "none"; }
    DesktopEffects effects() const override;

    bool isWindow(HWND hwnd) const override;
    bool isUnicode(HWND hwnd) const override;
    bool setWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy,
                      UINT flags) override;
    bool windowRect(HWND hwnd, RECT* rect) const override;
    LONG exStyle(HWND hwnd) const override;
    bool setExStyle(HWND hwnd, LONG style) override;

    int systemMetric(int index) const override;
    bool workArea(RECT* rect) const override;
    bool dragFullWindows(bool* on) const override;

    bool cursorPos(POINT* point) const override;
    std::string idleSource() const override;

    bool keyExists(const std::string& key) const override;
    bool createKey(const std::string& key) override;
    bool getValue(const std::string& key, const std::string& name, DWORD* type,
                  std::string* data) const override;
    bool setValue(const std::string& key, const std::string& name, DWORD type,
                  const std::string& data) override;
    bool deleteValue(const std::string& key, const std::string& name) override;
    bool hasSubKeys(const std::string& key) const override;
    bool deleteKey(const std::string& key) override;

    bool hasModule(const std::string& module) const override;
    bool hasEntry(const std::string& module, const std::string& entry) const override;

    DWORD tickCount() const override;
    std::time_t now() const override;
};

} // namespace platform
