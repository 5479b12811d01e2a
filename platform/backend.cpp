// SPDX-License-Identifier: MIT
#include "platform/backend.h"
#include "platform/nodesktop.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <chrono>
#include <cstdio>

namespace platform {

namespace {

// Holds the active desktop and supplies the behaviour that desktops share. Calls enter through
// backend(), which yields the pointer kept here or a fallback on which calls fail; from there a
// caller reaches one service or the window procedures. The service base classes answer with a
// failure value or a plain default, so a desktop overrides just what it can carry out. Procedures
// and registered message names live in each backend's own WindowProcedures, so they do not carry
// over when another backend is set.
Backend* g_backend = nullptr;

// Code that calls the desktop before one is chosen (or after it went) gets failures, and
// its developer one line about why.
Backend* defaultBackend()
{
    static NoDesktop desktop;
    static bool told = false;
    if (!told) {
        told = true;
        std::fputs("wenlo: a desktop call came before any desktop was set up: it fails, as "
                   "every such call does\n",
                   stderr);
    }
    return &desktop;
}

// The default procedure every window starts with.
LRESULT CALLBACK defaultWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The backend is looked up on each call, so a message is answered by the desktop active at
    // that moment, even if the window got this procedure under another.
    return backend()->procedures().defaultProc(hwnd, msg, wParam, lParam);
}

} // namespace

Windows::~Windows() = default;

bool Windows::isUnicode(HWND) const
{
    return true;
}

bool Windows::isTopmost(HWND) const
{
    return false;
}

bool Windows::setKeepsTaskbarButton(HWND, bool)
{
    return false;
}

bool Windows::setLayeredAlpha(HWND, BYTE, DWORD)
{
    return false;
}

bool Windows::layeredAlpha(HWND, BYTE*, DWORD*) const
{
    return false;
}

bool Windows::redraw(HWND, UINT)
{
    return false;
}

bool Windows::updateWindow(HWND)
{
    return false;
}

LONG StyleWords::get(HWND hwnd) const
{
    auto it = m_styles.find(hwnd);
    return it == m_styles.end() ? 0 : it->second;
}

WNDPROC WindowProcedures::windowProc(HWND hwnd) const
{
    // Checked before the map, so an entry left behind for a dead handle is not handed out.
    if (!m_windows.isWindow(hwnd))
        return nullptr;
    auto it = m_procs.find(hwnd);
    return it == m_procs.end() ? &defaultWindowProc : it->second.proc;
}

bool WindowProcedures::hasOwnWindowProc(HWND hwnd) const
{
    const WNDPROC proc = windowProc(hwnd);
    return proc && proc != &defaultWindowProc;
}

bool WindowProcedures::windowProcUnicode(HWND hwnd) const
{
    auto it = m_procs.find(hwnd);
    // The default procedure speaks the character set the window was created with.
    return it == m_procs.end() ? m_windows.isUnicode(hwnd) : it->second.unicode;
}

WNDPROC WindowProcedures::setWindowProc(HWND hwnd, WNDPROC proc, bool unicode)
{
    if (!m_windows.isWindow(hwnd) || !proc)
        return nullptr;
    // Read before the entry is overwritten. On the first call this is defaultWindowProc, so the
    // caller has something to chain to.
    WNDPROC old = windowProc(hwnd);
    m_procs[hwnd] = {proc, unicode};
    return old;
}

LRESULT WindowProcedures::send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WNDPROC proc = windowProc(hwnd);
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

LRESULT WindowProcedures::defaultProc(HWND, UINT msg, WPARAM, LPARAM) const
{
    // Like the real default procedure: a size-move rectangle is accepted as it is.
    return m_messages && (msg == WM_MOVING || msg == WM_SIZING) ? TRUE : 0;
}

UINT WindowProcedures::registerMessage(const std::string& name)
{
    if (!m_messages)
        return 0;
    // Message names compare without case.
    std::string key = name;
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    auto it = m_registered.find(key);
    if (it != m_registered.end())
        return it->second;
    // The size is taken before the insertion and names are not removed, so ids stay distinct: the
    // first name gets 0xC000, the second 0xC001.
    const UINT id = 0xC000 + UINT(m_registered.size());
    m_registered.emplace(key, id);
    return id;
}

void WindowProcedures::forget(HWND hwnd)
{
    m_procs.erase(hwnd);
}

WindowHooks::~WindowHooks() = default;

void WindowHooks::windowAdded(HWND, const RECT&, bool) {}

void WindowHooks::windowShown(HWND, bool) {}

bool WindowHooks::windowMoved(HWND, const RECT&)
{
    return true;
}

void WindowHooks::windowRemoved(HWND) {}

void WindowHooks::inputSeen(POINT (*)()) {}

void WindowHooks::setWindowFollower(WindowFollower) {}

Shell::~Shell() = default;

UINT_PTR Shell::appBarMessage(DWORD, APPBARDATA*)
{
    return 0;
}

bool Shell::dragFullWindows(bool* on) const
{
    *on = true;
    return true;
}

bool Shell::appDataFolder(std::u16string*, bool)
{
    return false;
}

Input::~Input() = default;

DWORD Input::messagePos() const
{
    POINT p;
    // A failed read gives 0, which looks the same as a pointer at (0, 0).
    return cursorPos(&p) ? packedPoint(p) : 0;
}

bool Input::lastInputTick(DWORD*) const
{
    return false;
}

Registry::~Registry() = default;

Modules::~Modules() = default;

bool Modules::hasModule(const std::string& module) const
{
    const std::string m = canonicalModuleName(module);
    return m == "user32" || m == "shell32";
}

bool Modules::hasEntry(const std::string& module, const std::string& entry) const
{
    const std::string m = canonicalModuleName(module);
    if (m == "user32")
        return entry == "SetLayeredWindowAttributes" || entry == "GetLastInputInfo";
    if (m == "shell32")
        return entry == "SHGetSpecialFolderPathW" || entry == "SHGetSpecialFolderPathA";
    return false;
}

Clocks::~Clocks() = default;

DWORD Clocks::tickCount() const
{
    // The monotonic clock in milliseconds, taken modulo 2^32 like the counter itself.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    // The narrowing cast does the wrapping: 2^32 + 5 ms comes out as 5.
    return DWORD(std::uint64_t(ms.count()));
}

std::time_t Clocks::now() const
{
    return std::time(nullptr);
}

std::string canonicalModuleName(const std::string& name)
{
    std::string s = name;
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    // One ending is cut, and a bare ".dll" stays whole: "USER32.DLL" has 10 characters and keeps
    // 6, "user32".
    if (s.size() > 4 && s.compare(s.size() - 4, 4, ".dll") == 0)
        s.resize(s.size() - 4);
    return s;
}

DWORD packedPoint(POINT point)
{
    // Going through WORD keeps the sign bits of a negative x out of the high half: (-1, 2) packs
    // to 0x0002FFFF.
    return DWORD(WORD(std::int16_t(point.x))) | (DWORD(WORD(std::int16_t(point.y))) << 16);
}

WindowHooks& noWindowHooks()
{
    static WindowHooks hooks;
    return hooks;
}

Modules& standardModules()
{
    static Modules modules;
    return modules;
}

Clocks& systemClocks()
{
    static Clocks clocks;
    return clocks;
}

Backend* backend()
{
    return g_backend ? g_backend : defaultBackend();
}

void setBackend(Backend* b)
{
    g_backend = b;
}

// The procedures keep a reference to the windows service, not a copy, and no service is called
// here, so a desktop may pass itself.
Backend::Backend(const Services& services, bool windowMessages)
    : m_services(services), m_procedures(*services.windows, windowMessages)
{
    assert(services.windows && services.hooks && services.shell && services.input
           && services.registry && services.modules && services.clocks);
}

Backend::~Backend()
{
    // Leaves no dangling active pointer; destroying a backend that is not the active one changes
    // nothing.
    if (g_backend == this)
        setBackend(nullptr);
}

DesktopEffects Backend::effects() const
{
    DesktopEffects e;
    // The other effects keep their default of true; this one follows the modules service, so a
    // desktop that hides the entry point also reports no idle input.
    e.idleInput = modules().hasEntry("user32", "GetLastInputInfo");
    return e;
}

bool Backend::displayLost() const
{
    return false;
}

void Backend::windowGone(HWND hwnd)
{
    // Dropped first, so the program's procedure is no longer found while the hook runs, and a
    // later window with the same handle value does not inherit it.
    m_procedures.forget(hwnd);
    hooks().windowRemoved(hwnd);
}

} // namespace platform
