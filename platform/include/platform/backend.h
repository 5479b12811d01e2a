// SPDX-License-Identifier: MIT
// One desktop behind the win:: functions: the X11 desktop and the toolkit's own windows
// (wenloplatform_qt), NoDesktop where there is none, and the simulated desktop the tests
// link (wenlo_simdesktop).
//
// A backend that has no counterpart for an operation returns the failure value of that
// operation; it never reports success for something it did not do.
#pragma once

#include "platform/win.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace win {

// The plug-ins' effects a desktop can carry out.
struct DesktopEffects {
    // Stacking bands: a window kept above (or below) the others.
    bool onTop = true;
    // A layered window's alpha shows on screen.
    bool translucency = true;
    // App bars: a strip of a screen edge reserved, the work area of other windows without it.
    bool docking = true;
    // The time of the last keyboard or mouse input (without it, only pointer movement).
    bool idleInput = true;
};

class WENLO_PLATFORM_EXPORT Backend {
public:
    Backend();
    virtual ~Backend();
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;

    virtual const char* name() const = 0;

    // Windows.
    virtual bool isWindow(HWND hwnd) const = 0;
    // The character set the window was created with; once a procedure is set, the
    // procedure's counts (windowProcUnicode).
    virtual bool isUnicode(HWND hwnd) const;
    // Whether the window stands in the topmost band (reported as WS_EX_TOPMOST).
    virtual bool isTopmost(HWND hwnd) const;
    virtual bool setWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
        = 0;
    virtual bool windowRect(HWND hwnd, RECT* rect) const = 0;
    // The extended style word. The base keeps it per window; backends override
    // setExStyle to carry out the bits they know (task-bar button, layering).
    virtual LONG exStyle(HWND hwnd) const;
    virtual bool setExStyle(HWND hwnd, LONG style);
    virtual bool setLayeredAlpha(HWND hwnd, BYTE alpha, DWORD flags);
    // Whether the window keeps a task-bar button whatever its style says (a host with no
    // tray to bring the window back from), unless it is docked as an app bar. Backends with
    // task-bar buttons carry it out; the style word itself stays as set. True when the
    // window now has a button that its style alone would not give it.
    virtual bool setKeepsTaskbarButton(HWND hwnd, bool keep);
    // The constant alpha last set on a layered window; false while none is set.
    virtual bool layeredAlpha(HWND hwnd, BYTE* alpha, DWORD* flags) const;
    virtual bool redraw(HWND hwnd, UINT flags);
    virtual bool updateWindow(HWND hwnd);

    // Window procedures. Every window starts with the default procedure, which ends in
    // defaultProc(); SetWindowLongPtr(GWLP_WNDPROC) puts another in front. Backends
    // deliver the messages they produce with send().
    WNDPROC windowProc(HWND hwnd) const;
    // Whether the window's procedure takes Unicode messages.
    bool windowProcUnicode(HWND hwnd) const;
    // Whether a procedure of the program's own stands in front of the default one.
    bool hasOwnWindowProc(HWND hwnd) const;
    // Returns the previous procedure, or null when hwnd is not a window. A procedure set
    // for ANSI (unicode false) makes the window ANSI.
    WNDPROC setWindowProc(HWND hwnd, WNDPROC proc, bool unicode = true);
    LRESULT send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    virtual LRESULT defaultProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    // 0 where the desktop keeps no messages.
    virtual UINT registerMessage(const std::string& name);
    // Forget everything kept for a window (its procedure and style).
    void forgetWindow(HWND hwnd);

    // Metrics.
    virtual int systemMetric(int index) const = 0;
    virtual bool workArea(RECT* rect) const = 0;
    virtual bool dragFullWindows() const;

    // Time and input.
    virtual DWORD tickCount() const = 0;
    virtual std::time_t now() const;
    virtual bool cursorPos(POINT* point) const = 0;
    // The tick count of the last keyboard or mouse input; false when the desktop cannot
    // tell (GetLastInputInfo is then reported missing).
    virtual bool lastInputTick(DWORD* tick) const;
    virtual DWORD messagePos() const;

    // Modules: which libraries and entry points this desktop offers. Names compare
    // without case and without a ".dll" ending.
    virtual bool hasModule(const std::string& module) const;
    virtual bool hasEntry(const std::string& module, const std::string& entry) const;

    // Shell.
    virtual UINT_PTR appBarMessage(DWORD message, APPBARDATA* data);
    // The per-user application-data folder; false when there is none.
    virtual bool appDataFolder(std::u16string* folder, bool create);

    // The per-user registry, by key path below HKEY_CURRENT_USER ("Software\\Wenlo").
    virtual bool regKeyExists(const std::string& key) const;
    virtual bool regCreateKey(const std::string& key);
    virtual bool regGetValue(const std::string& key, const std::string& name, DWORD* type,
                             std::string* data) const;
    virtual bool regSetValue(const std::string& key, const std::string& name, DWORD type,
                             const std::string& data);
    // False when the value did not exist.
    virtual bool regDeleteValue(const std::string& key, const std::string& name);
    virtual bool regHasSubKeys(const std::string& key) const;
    // Deletes a key that has no subkeys; false when it could not.
    virtual bool regDeleteKey(const std::string& key);

    // The toolkit's windows as the window bridge sees them come, move, show and go. A
    // desktop the window system keeps (X11, the toolkit's own) learns all that from the
    // window system and only forgets a window that is gone; one that keeps its own windows
    // (the simulated desktop) follows them here.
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

    // What this desktop can show, asked again each time (a window manager can be replaced
    // while the program runs). The base has everything.
    virtual DesktopEffects effects() const;
    // Where the last-input time comes from, in a few words for the user.
    virtual std::string idleSource() const;
    // Whether the connection to the display server is gone for good (the server ended):
    // nothing shown can be reached any more. The base has no such connection.
    virtual bool displayLost() const;

private:
    struct Proc {
        WNDPROC proc;
        bool unicode;
    };
    std::map<HWND, Proc> m_procs;
    std::map<HWND, LONG> m_exStyles;
    std::map<std::string, UINT> m_messages;
};

// The active backend. Until one is set, a NoDesktop, on which every call fails; the
// first call that reaches it says so once on stderr.
WENLO_PLATFORM_EXPORT Backend* backend();
// Makes `b` the active backend (not owned); null goes back to the NoDesktop.
WENLO_PLATFORM_EXPORT void setBackend(Backend* b);

// Case-folded module name without a ".dll" ending: "USER32.DLL" -> "user32".
WENLO_PLATFORM_EXPORT std::string canonicalModuleName(const std::string& name);

} // namespace win
