// SPDX-License-Identifier: MIT
// An in-memory desktop. Tests drive it (advance the clock, move the pointer, open windows)
// and read back what the plug-ins did to it. Tests link it (wenlo_simdesktop); the host
// runs on it only in the test build that registers it.
#pragma once

#include "platform/backend.h"
#include "platform/sim/simshell.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace win {

// For tests that compare what they read back (QCOMPARE). Windows itself has only EqualRect,
// which is all code outside the tests may use.
inline bool operator==(const RECT& a, const RECT& b)
{
    return EqualRect(&a, &b) != FALSE;
}
inline bool operator==(const POINT& a, const POINT& b)
{
    return a.x == b.x && a.y == b.y;
}

} // namespace win

namespace platform {

// One object stands behind every service: they share the windows, the clock and the input.
class SimDesktop : public Windows,
                   public WindowHooks,
                   public Shell,
                   public Input,
                   public Registry,
                   public Modules,
                   public Clocks,
                   public Backend {
public:
    enum class Band { Bottom, Normal, Topmost };

    struct Window {
        RECT rect;
        bool visible = true;
        bool unicode = true;
        Band band = Band::Normal;
        bool alphaSet = false;
        BYTE alpha = 255;
        int redraws = 0;
        int updates = 0;
        std::vector<BYTE> alphaHistory;
        std::vector<LONG> styleHistory;
    };

    struct PosCall {
        HWND hwnd;
        HWND insertAfter;
        int x, y, cx, cy;
        UINT flags;
    };

    SimDesktop();
    ~SimDesktop() override;

    const char* name() const override { return "sim"; }

    // Windows known to the desktop. Every operation on another handle fails.
    void addWindow(HWND hwnd, const RECT& rect, bool visible = true);
    void removeWindow(HWND hwnd);
    Window* window(HWND hwnd);
    const Window* window(HWND hwnd) const;
    void setUnicode(HWND hwnd, bool unicode);
    void setVisible(HWND hwnd, bool visible);
    // Changes the rectangle the way the user or the toolkit would, without SetWindowPos.
    void setRect(HWND hwnd, const RECT& rect);
    // Stacking order, topmost first.
    std::vector<HWND> stacking() const;
    // SetWindowPos calls in order, for one window or for all (null).
    std::vector<PosCall> posCalls(HWND hwnd = nullptr) const;
    void clearLog();

    // Called after SetWindowPos changed a window's rectangle, so a toolkit window can follow.
    std::function<void(HWND, const RECT&)> onRectChanged;

    // The toolkit's windows, from the window bridge: they become windows of this desktop,
    // and the input that reaches them is the only input there is.
    void windowAdded(HWND hwnd, const RECT& rect, bool visible) override;
    void windowShown(HWND hwnd, bool visible) override;
    bool windowMoved(HWND hwnd, const RECT& rect) override;
    void windowRemoved(HWND hwnd) override;
    void inputSeen(POINT (*cursor)()) override;
    void setWindowFollower(WindowFollower follow) override;

    bool isWindow(HWND hwnd) const override;
    bool isUnicode(HWND hwnd) const override;
    bool isTopmost(HWND hwnd) const override;
    bool setWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy,
                      UINT flags) override;
    bool windowRect(HWND hwnd, RECT* rect) const override;
    LONG exStyle(HWND hwnd) const override;
    bool setExStyle(HWND hwnd, LONG style) override;
    bool setLayeredAlpha(HWND hwnd, BYTE alpha, DWORD flags) override;
    bool layeredAlpha(HWND hwnd, BYTE* alpha, DWORD* flags) const override;
    bool redraw(HWND hwnd, UINT flags) override;
    bool updateWindow(HWND hwnd) override;

    // Metrics and the work area (the whole screen unless set).
    void setSystemMetric(int index, int value);
    void setWorkArea(const RECT& rect);
    void setDragFullWindows(bool on) { m_dragFull = on; }
    int systemMetric(int index) const override;
    bool workArea(RECT* rect) const override;
    bool dragFullWindows(bool* on) const override
    {
        *on = m_dragFull;
        return true;
    }

    // Clock: a millisecond tick count and a wall clock in seconds that advance together.
    void setTickCount(DWORD tick) { m_tick = tick; }
    void setTime(std::time_t t)
    {
        m_time = t;
        m_subSecond = 0;
    }
    void advance(DWORD ms);
    // With this on, the tick count and the clock are the machine's own, and the last
    // input is now.
    void setFollowsRealClock(bool on);
    DWORD tickCount() const override;
    std::time_t now() const override;

    // Input: the pointer and the moment of the last input (a key press or a mouse move).
    void setCursorPos(POINT p) { m_cursor = p; }
    void moveCursor(POINT p)
    {
        m_cursor = p;
        m_lastInput = SimDesktop::tickCount();
    }
    void pressKey() { m_lastInput = SimDesktop::tickCount(); }
    void setLastInputTick(DWORD tick) { m_lastInput = tick; }
    void setLastInputAvailable(bool on) { m_lastInputAvailable = on; }
    // The query is there but fails, as a session source that has not answered yet.
    void setLastInputFailing(bool on) { m_lastInputFailing = on; }
    bool cursorPos(POINT* point) const override;
    bool lastInputTick(DWORD* tick) const override;
    std::string idleSource() const override;

    // Modules and entry points that this desktop offers (user32 and shell32 with all
    // their entries by default).
    void setModuleAvailable(const std::string& module, bool on);
    void setEntryAvailable(const std::string& module, const std::string& entry, bool on);
    bool hasModule(const std::string& module) const override;
    bool hasEntry(const std::string& module, const std::string& entry) const override;

    // The application-data folder; empty means none.
    void setAppDataFolder(const std::u16string& folder) { m_appData = folder; }
    bool appDataFolder(std::u16string* folder, bool create) override;

    // Registry.
    void setRegistryWritable(bool on) { m_registryWritable = on; }
    void setRegistryValue(const std::string& key, const std::string& name, DWORD type,
                          const std::string& data);
    void clearRegistry() { m_registry.clear(); }
    bool keyExists(const std::string& key) const override;
    bool createKey(const std::string& key) override;
    bool getValue(const std::string& key, const std::string& name, DWORD* type,
                  std::string* data) const override;
    bool setValue(const std::string& key, const std::string& name, DWORD type,
                  const std::string& data) override;
    bool deleteValue(const std::string& key, const std::string& name) override;
    bool hasSubKeys(const std::string& key) const override;
    bool deleteKey(const std::string& key) override;

    // The shell: app bars, their reservations (taken off the work area), full-screen apps.
    // (The desktop's Shell service, Backend::shell(), is this object, which asks it.)
    SimShell& shell() { return m_shell; }
    const SimShell& shell() const { return m_shell; }
    UINT_PTR appBarMessage(DWORD message, APPBARDATA* data) override;

    // A user move or size of a window, as the window manager runs it: WM_ENTERSIZEMOVE;
    // per step WM_MOVING (or WM_SIZING with the dragged side, WMSZ_*) with a rectangle the
    // window's procedure may change, which the window then follows when windows are
    // dragged with their contents; at the end the last rectangle is applied to the window
    // and WM_EXITSIZEMOVE sent. A step returns the rectangle after the procedure saw it.
    void beginSizeMove(HWND hwnd);
    RECT sizeMoveStep(HWND hwnd, const RECT& rect, WPARAM sizingSide = 0);
    void endSizeMove(HWND hwnd);
    // All of it for a move through `steps`; the rectangles the procedure made of them.
    std::vector<RECT> drag(HWND hwnd, const std::vector<RECT>& steps);
    // Moves the pointer onto the frame of the topmost visible window under it, which gets
    // WM_NCMOUSEMOVE; that window, or null.
    HWND movePointerOverFrame(POINT p);

private:
    void moveByUser(HWND hwnd, const RECT& rect);
    void sendPosChanged(HWND hwnd, HWND insertAfter, const RECT& rect, UINT flags);

    void restack(HWND hwnd, HWND insertAfter);

    std::map<HWND, Window> m_windows;
    StyleWords m_styles;
    std::vector<HWND> m_order; // topmost first
    std::vector<PosCall> m_posCalls;
    std::map<int, int> m_metrics;
    bool m_workAreaSet = false;
    RECT m_workArea;
    bool m_dragFull = true;
    DWORD m_tick = 1000000;
    std::time_t m_time = 1767225600; // 2026-01-01 00:00 UTC
    DWORD m_subSecond = 0;
    bool m_realClock = false;
    POINT m_cursor{100, 100};
    DWORD m_lastInput = 1000000;
    bool m_lastInputAvailable = true;
    bool m_lastInputFailing = false;
    std::map<std::string, bool> m_modules;
    std::map<std::string, bool> m_entries;
    std::u16string m_appData;
    bool m_registryWritable = true;
    struct Value {
        DWORD type;
        std::string data;
    };
    std::map<std::string, std::map<std::string, Value>> m_registry;
    SimShell m_shell{this};
    HWND m_sizeMoveWindow = nullptr;
    RECT m_outline;
};

} // namespace platform
