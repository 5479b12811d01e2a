// SPDX-License-Identifier: MIT
// The services a desktop offers under the win:: functions, each asked only by the entry
// points that need it (backend.h puts them together). A service that has no counterpart
// for an operation returns the failure value of that operation; it never reports success
// for something it did not do.
#pragma once

#include "platform/winapi.h"

#include <ctime>
#include <functional>
#include <map>
#include <string>

namespace platform {

// Placement, stacking, styles and opacity of windows.
class WENLO_PLATFORM_EXPORT Windows {
public:
    virtual ~Windows();

    virtual bool isWindow(HWND hwnd) const = 0;
    // The character set the window was created with; once a procedure is set, the
    // procedure's counts (WindowProcedures::windowProcUnicode).
    virtual bool isUnicode(HWND hwnd) const;
    // Whether the window stands in the topmost band (reported as WS_EX_TOPMOST).
    virtual bool isTopmost(HWND hwnd) const;
    virtual bool setWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
        = 0;
    virtual bool windowRect(HWND hwnd, RECT* rect) const = 0;
    // The extended style word, as last set; desktops carry out the bits they know
    // (task-bar button, layering).
    virtual LONG exStyle(HWND hwnd) const = 0;
    virtual bool setExStyle(HWND hwnd, LONG style) = 0;
    // Whether the window keeps a task-bar button whatever its style says (a host with no
    // tray to bring the window back from), unless it is docked as an app bar. Desktops with
    // task-bar buttons carry it out; the style word itself stays as set. True when the
    // window now has a button that its style alone would not give it.
    virtual bool setKeepsTaskbarButton(HWND hwnd, bool keep);
    virtual bool setLayeredAlpha(HWND hwnd, BYTE alpha, DWORD flags);
    // The constant alpha last set on a layered window; false while none is set.
    virtual bool layeredAlpha(HWND hwnd, BYTE* alpha, DWORD* flags) const;
    virtual bool redraw(HWND hwnd, UINT flags);
    virtual bool updateWindow(HWND hwnd);
};

// The extended style words of windows, for a desktop that has nowhere else to keep them.
class WENLO_PLATFORM_EXPORT StyleWords {
public:
    LONG get(HWND hwnd) const;
    void set(HWND hwnd, LONG style) { m_styles[hwnd] = style; }
    void forget(HWND hwnd) { m_styles.erase(hwnd); }

private:
    std::map<HWND, LONG> m_styles;
};

// The window procedures, the same on every desktop. Every window starts with the default
// procedure, which ends in defaultProc(); SetWindowLongPtr(GWLP_WNDPROC) puts another in
// front. Desktops deliver the messages they produce with send().
class WENLO_PLATFORM_EXPORT WindowProcedures {
public:
    // Which handles are windows, and their character set, come from `windows`. Without
    // `messages`, a desktop that has no window manager at all: the default procedure
    // answers 0 to everything and no message name is registered.
    explicit WindowProcedures(const Windows& windows, bool messages = true)
        : m_windows(windows), m_messages(messages)
    {
    }
    WindowProcedures(const WindowProcedures&) = delete;
    WindowProcedures& operator=(const WindowProcedures&) = delete;

    WNDPROC windowProc(HWND hwnd) const;
    // Whether the window's procedure takes Unicode messages.
    bool windowProcUnicode(HWND hwnd) const;
    // Whether a procedure of the program's own stands in front of the default one.
    bool hasOwnWindowProc(HWND hwnd) const;
    // Returns the previous procedure, or null when hwnd is not a window. A procedure set
    // for ANSI (unicode false) makes the window ANSI.
    WNDPROC setWindowProc(HWND hwnd, WNDPROC proc, bool unicode = true);
    LRESULT send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT defaultProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) const;
    // 0 where the desktop keeps no messages.
    UINT registerMessage(const std::string& name);
    // Forget the procedure set for a window.
    void forget(HWND hwnd);

private:
    struct Proc {
        WNDPROC proc;
        bool unicode;
    };
    const Windows& m_windows;
    const bool m_messages;
    std::map<HWND, Proc> m_procs;
    std::map<std::string, UINT> m_registered;
};

// The toolkit's windows as the window bridge sees them come, move, show and go. A desktop
// the window system keeps (X11, the toolkit's own) learns all that from the window system
// and only forgets a window that is gone; one that keeps its own windows (the simulated
// desktop) follows them here. The base hears nothing.
class WENLO_PLATFORM_EXPORT WindowHooks {
public:
    virtual ~WindowHooks();

    virtual void windowAdded(HWND hwnd, const RECT& rect, bool visible);
    virtual void windowShown(HWND hwnd, bool visible);
    // False when the desktop had that rectangle already: the window then hears of no move.
    virtual bool windowMoved(HWND hwnd, const RECT& rect);
    virtual void windowRemoved(HWND hwnd);
    // Keyboard or mouse input reached one of the toolkit's windows; `cursor` tells where the
    // pointer is (asked only by a desktop that needs it: on X11 it is a round trip).
    virtual void inputSeen(POINT (*cursor)());
    // A desktop that moves windows itself (SetWindowPos on the simulated one) calls
    // `follow` so the toolkit's window goes along; null stops it.
    using WindowFollower = std::function<void(HWND hwnd, const RECT& rect)>;
    virtual void setWindowFollower(WindowFollower follow);
};

// The shell and the screens: app bars, the work area, the screen metrics, and the user's
// application-data folder.
class WENLO_PLATFORM_EXPORT Shell {
public:
    virtual ~Shell();

    virtual UINT_PTR appBarMessage(DWORD message, APPBARDATA* data);
    // The primary monitor's work area.
    virtual bool workArea(RECT* rect) const = 0;
    virtual int systemMetric(int index) const = 0;
    // Whether windows are dragged with their contents; false when the desktop cannot say.
    virtual bool dragFullWindows(bool* on) const;
    // The per-user application-data folder; false when there is none.
    virtual bool appDataFolder(std::u16string* folder, bool create);
};

// The pointer and the user's last input.
class WENLO_PLATFORM_EXPORT Input {
public:
    virtual ~Input();

    virtual bool cursorPos(POINT* point) const = 0;
    // Where the pointer was at the last message, packed as GetMessagePos packs it; by
    // default where it is now.
    virtual DWORD messagePos() const;
    // The tick count of the last keyboard or mouse input; false when the desktop cannot
    // tell (GetLastInputInfo is then reported missing).
    virtual bool lastInputTick(DWORD* tick) const;
    // Where the last-input time comes from, in a few words for the user.
    virtual std::string idleSource() const = 0;
};

// The per-user registry, by key path below HKEY_CURRENT_USER ("Software\\Wenlo").
class WENLO_PLATFORM_EXPORT Registry {
public:
    virtual ~Registry();

    virtual bool keyExists(const std::string& key) const = 0;
    virtual bool createKey(const std::string& key) = 0;
    virtual bool getValue(const std::string& key, const std::string& name, DWORD* type,
                          std::string* data) const = 0;
    virtual bool setValue(const std::string& key, const std::string& name, DWORD type,
                          const std::string& data)
        = 0;
    // False when the value did not exist.
    virtual bool deleteValue(const std::string& key, const std::string& name) = 0;
    virtual bool hasSubKeys(const std::string& key) const = 0;
    // Deletes a key that has no subkeys; false when it could not.
    virtual bool deleteKey(const std::string& key) = 0;
};

// Which libraries and entry points a desktop offers. Names compare without case and
// without a ".dll" ending. The base offers what Windows has: user32 with
// SetLayeredWindowAttributes and GetLastInputInfo, shell32 with SHGetSpecialFolderPath.
class WENLO_PLATFORM_EXPORT Modules {
public:
    virtual ~Modules();

    virtual bool hasModule(const std::string& module) const;
    virtual bool hasEntry(const std::string& module, const std::string& entry) const;
};

// A millisecond tick count and a wall clock in seconds. The base has the machine's own:
// the monotonic clock since boot, wrapping as GetTickCount does, and the time of day.
class WENLO_PLATFORM_EXPORT Clocks {
public:
    virtual ~Clocks();

    virtual DWORD tickCount() const;
    virtual std::time_t now() const;
};

// Case-folded module name without a ".dll" ending: "USER32.DLL" -> "user32".
WENLO_PLATFORM_EXPORT std::string canonicalModuleName(const std::string& name);

// A position packed as GetMessagePos packs it: x in the low word, y in the high word.
WENLO_PLATFORM_EXPORT DWORD packedPoint(POINT point);

} // namespace platform
