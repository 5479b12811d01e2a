// SPDX-License-Identifier: MIT
// The desktop as far as the toolkit alone reaches it: a Wayland session without an X
// server, where a client can neither place nor stack its windows, make them translucent,
// nor reserve a screen edge. Those operations fail; windows are the toolkit's own, the
// screen is the primary one, and the last input comes from the session where it offers
// that (see sessionidle.h), else only the pointer over this program's windows is known.
//
// Make it after the QGuiApplication and destroy it before.
#pragma once

#include "platform/qt/qtdesktopbackend.h"

#include <memory>

class QWidget;

namespace win {

class SessionIdle;

class WENLO_PLATFORM_EXPORT ToolkitBackend : public QtDesktopBackend {
public:
    ToolkitBackend();
    ~ToolkitBackend() override;

    const char* name() const override { return "toolkit"; }

    bool isWindow(HWND hwnd) const override;
    bool setWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy,
                      UINT flags) override;
    bool windowRect(HWND hwnd, RECT* rect) const override;
    bool setLayeredAlpha(HWND hwnd, BYTE alpha, DWORD flags) override;
    bool redraw(HWND hwnd, UINT flags) override;
    bool updateWindow(HWND hwnd) override;

    int systemMetric(int index) const override;
    bool workArea(RECT* rect) const override;

    bool cursorPos(POINT* point) const override;
    bool lastInputTick(DWORD* tick) const override;
    bool hasEntry(const std::string& module, const std::string& entry) const override;

    UINT_PTR appBarMessage(DWORD message, APPBARDATA* data) override;

    DesktopEffects effects() const override;
    std::string idleSource() const override;

private:
    QWidget* widgetOf(HWND hwnd) const;

    std::unique_ptr<SessionIdle> m_idle;
};

} // namespace win
