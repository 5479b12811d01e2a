// SPDX-License-Identifier: MIT
// The desktop as far as the toolkit alone reaches it: a Wayland session without an X
// server, where a client can neither place nor stack its windows, make them translucent,
// nor reserve a screen edge. Those operations fail; windows are the toolkit's own, the
// screen is the primary one, and the last input comes from the session where it offers
// that (see sessionidle.h), else only the pointer over this program's windows is known.
// The registry is the one the real desktops share (userdesktop.h).
//
// Make it after the QGuiApplication and destroy it before.
#pragma once

#include "platform/backend.h"

#include <memory>

class QWidget;

namespace platform {

class SessionIdle;

// One object stands behind the services that ask the toolkit's windows and screens.
class WENLO_PLATFORM_EXPORT ToolkitBackend : public Windows,
                                             public WindowHooks,
                                             public Shell,
                                             public Input,
                                             public Modules,
                                             public Backend {
public:
    ToolkitBackend();
    ~ToolkitBackend() override;

    const char* name() const override { return "toolkit"; }
    DesktopEffects effects() const override;

    bool isWindow(HWND hwnd) const override;
    bool setWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy,
                      UINT flags) override;
    bool windowRect(HWND hwnd, RECT* rect) const override;
    LONG exStyle(HWND hwnd) const override;
    bool setExStyle(HWND hwnd, LONG style) override;
    bool setLayeredAlpha(HWND hwnd, BYTE alpha, DWORD flags) override;
    bool redraw(HWND hwnd, UINT flags) override;
    bool updateWindow(HWND hwnd) override;

    void windowRemoved(HWND hwnd) override;

    int systemMetric(int index) const override;
    bool workArea(RECT* rect) const override;
    bool appDataFolder(std::u16string* folder, bool create) override;

    bool cursorPos(POINT* point) const override;
    bool lastInputTick(DWORD* tick) const override;
    std::string idleSource() const override;

    bool hasEntry(const std::string& module, const std::string& entry) const override;

private:
    explicit ToolkitBackend(std::shared_ptr<Registry> registry);
    QWidget* widgetOf(HWND hwnd) const;

    std::shared_ptr<Registry> m_registry;
    StyleWords m_styles;
    std::unique_ptr<SessionIdle> m_idle;
};

} // namespace platform
