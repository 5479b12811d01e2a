// The desktop as far as the toolkit alone reaches it: a Wayland session without an X
// server, where a client can neither place nor stack its windows, make them translucent,
// nor reserve a screen edge. Those operations fail; windows are the toolkit's own, the
// screen is the primary one, and the last input comes from the session where it offers
// that (see sessionidle.h), else only the pointer over this program's windows is known.
// The registry is the X11 desktop's file.
//
// Make it after the QGuiApplication and destroy it before.
#pragma once

#include "platform/backend.h"

#include <memory>

class QWidget;

namespace win {

class SessionIdle;
class SettingsRegistry;

class WENLO_PLATFORM_EXPORT ToolkitBackend : public Backend {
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

    DWORD tickCount() const override;
    bool cursorPos(POINT* point) const override;
    bool lastInputTick(DWORD* tick) const override;
    bool hasEntry(const std::string& module, const std::string& entry) const override;

    UINT_PTR appBarMessage(DWORD message, APPBARDATA* data) override;
    bool appDataFolder(std::u16string* folder, bool create) override;

    bool regKeyExists(const std::string& key) const override;
    bool regCreateKey(const std::string& key) override;
    bool regGetValue(const std::string& key, const std::string& name, DWORD* type,
                     std::string* data) const override;
    bool regSetValue(const std::string& key, const std::string& name, DWORD type,
                     const std::string& data) override;
    bool regDeleteValue(const std::string& key, const std::string& name) override;

    DesktopEffects effects() const override;
    std::string idleSource() const override;

private:
    QWidget* widgetOf(HWND hwnd) const;

    std::unique_ptr<SessionIdle> m_idle;
    // The same file the X11 desktop keeps, so a setting made on one holds on the other.
    std::unique_ptr<SettingsRegistry> m_registry;
};

} // namespace win
