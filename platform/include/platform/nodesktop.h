// SPDX-License-Identifier: MIT
// The desktop of a process that has none: before one is chosen, and where none can be.
// Every operation fails with its failure value (FALSE, 0 or null), as a Windows call does
// when the service behind it is missing; it offers no module, no effect and no window, so
// code running on it changes nothing anywhere and learns that nothing was done.
#pragma once

#include "platform/backend.h"

namespace win {

class WENLO_PLATFORM_EXPORT NoDesktop : public Backend {
public:
    const char* name() const override { return "none"; }

    bool isWindow(HWND hwnd) const override;
    bool isUnicode(HWND hwnd) const override;
    bool setWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy,
                      UINT flags) override;
    bool windowRect(HWND hwnd, RECT* rect) const override;
    LRESULT defaultProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    UINT registerMessage(const std::string& name) override;

    int systemMetric(int index) const override;
    bool workArea(RECT* rect) const override;
    bool dragFullWindows() const override;

    DWORD tickCount() const override;
    std::time_t now() const override;
    bool cursorPos(POINT* point) const override;

    bool hasModule(const std::string& module) const override;
    bool hasEntry(const std::string& module, const std::string& entry) const override;

    DesktopEffects effects() const override;
    std::string idleSource() const override;
};

} // namespace win
