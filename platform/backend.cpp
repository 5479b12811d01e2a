// SPDX-License-Identifier: MIT
#include "platform/backend.h"

#include <algorithm>
#include <cctype>
#include <chrono>

namespace win {

// The backend set with setBackend(), or null (win.cpp).
Backend* chosenBackend();

namespace {

// The default procedure every window starts with.
LRESULT CALLBACK defaultWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return backend()->defaultProc(hwnd, msg, wParam, lParam);
}

} // namespace

Backend::Backend() = default;

Backend::~Backend()
{
    if (chosenBackend() == this)
        setBackend(nullptr);
}

bool Backend::isUnicode(HWND) const
{
    return true;
}

bool Backend::isTopmost(HWND) const
{
    return false;
}

bool Backend::layeredAlpha(HWND, BYTE*, DWORD*) const
{
    return false;
}

LONG Backend::exStyle(HWND hwnd) const
{
    auto it = m_exStyles.find(hwnd);
    return it == m_exStyles.end() ? 0 : it->second;
}

bool Backend::setKeepsTaskbarButton(HWND, bool)
{
    return false;
}

bool Backend::setExStyle(HWND hwnd, LONG style)
{
    if (!isWindow(hwnd))
        return false;
    m_exStyles[hwnd] = style;
    return true;
}

bool Backend::setLayeredAlpha(HWND, BYTE, DWORD)
{
    return false;
}

bool Backend::redraw(HWND, UINT)
{
    return false;
}

bool Backend::updateWindow(HWND)
{
    return false;
}

WNDPROC Backend::windowProc(HWND hwnd) const
{
    if (!isWindow(hwnd))
        return nullptr;
    auto it = m_procs.find(hwnd);
    return it == m_procs.end() ? &defaultWindowProc : it->second.proc;
}

bool Backend::hasOwnWindowProc(HWND hwnd) const
{
    const WNDPROC proc = windowProc(hwnd);
    return proc && proc != &defaultWindowProc;
}

bool Backend::windowProcUnicode(HWND hwnd) const
{
    auto it = m_procs.find(hwnd);
    // The default procedure speaks the character set the window was created with.
    return it == m_procs.end() ? isUnicode(hwnd) : it->second.unicode;
}

WNDPROC Backend::setWindowProc(HWND hwnd, WNDPROC proc, bool unicode)
{
    if (!isWindow(hwnd) || !proc)
        return nullptr;
    WNDPROC old = windowProc(hwnd);
    m_procs[hwnd] = {proc, unicode};
    return old;
}

LRESULT Backend::send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WNDPROC proc = windowProc(hwnd);
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

LRESULT Backend::defaultProc(HWND, UINT msg, WPARAM, LPARAM)
{
    // Like the real default procedure: a size-move rectangle is accepted as it is.
    return msg == WM_MOVING || msg == WM_SIZING ? TRUE : 0;
}

UINT Backend::registerMessage(const std::string& name)
{
    // Message names compare without case.
    std::string key = name;
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    auto it = m_messages.find(key);
    if (it != m_messages.end())
        return it->second;
    const UINT id = 0xC000 + UINT(m_messages.size());
    m_messages.emplace(key, id);
    return id;
}

void Backend::forgetWindow(HWND hwnd)
{
    m_procs.erase(hwnd);
    m_exStyles.erase(hwnd);
}

bool Backend::dragFullWindows() const
{
    return true;
}

std::time_t Backend::now() const
{
    return std::time(nullptr);
}

bool Backend::lastInputTick(DWORD*) const
{
    return false;
}

DesktopEffects Backend::effects() const
{
    DesktopEffects e;
    e.idleInput = hasEntry("user32", "GetLastInputInfo");
    return e;
}

bool Backend::displayLost() const
{
    return false;
}

void Backend::windowAdded(HWND, const RECT&, bool) {}

void Backend::windowShown(HWND, bool) {}

bool Backend::windowMoved(HWND, const RECT&)
{
    return true;
}

void Backend::windowRemoved(HWND hwnd)
{
    forgetWindow(hwnd);
}

void Backend::inputSeen(POINT (*)()) {}

void Backend::setWindowFollower(WindowFollower) {}

std::string Backend::idleSource() const
{
    return hasEntry("user32", "GetLastInputInfo") ? "the desktop's last-input time"
                                                  : "pointer movement only";
}

DWORD Backend::messagePos() const
{
    POINT p;
    if (!cursorPos(&p))
        return 0;
    return DWORD(WORD(std::int16_t(p.x))) | (DWORD(WORD(std::int16_t(p.y))) << 16);
}

bool Backend::hasModule(const std::string& module) const
{
    const std::string m = canonicalModuleName(module);
    return m == "user32" || m == "shell32";
}

bool Backend::hasEntry(const std::string& module, const std::string& entry) const
{
    const std::string m = canonicalModuleName(module);
    if (m == "user32")
        return entry == "SetLayeredWindowAttributes" || entry == "GetLastInputInfo";
    if (m == "shell32")
        return entry == "SHGetSpecialFolderPathW" || entry == "SHGetSpecialFolderPathA";
    return false;
}

UINT_PTR Backend::appBarMessage(DWORD, APPBARDATA*)
{
    return 0;
}

bool Backend::appDataFolder(std::u16string*, bool)
{
    return false;
}

bool Backend::regKeyExists(const std::string&) const
{
    return false;
}

bool Backend::regCreateKey(const std::string&)
{
    return false;
}

bool Backend::regGetValue(const std::string&, const std::string&, DWORD*, std::string*) const
{
    return false;
}

bool Backend::regSetValue(const std::string&, const std::string&, DWORD, const std::string&)
{
    return false;
}

bool Backend::regDeleteValue(const std::string&, const std::string&)
{
    return false;
}

bool Backend::regHasSubKeys(const std::string&) const
{
    return false;
}

bool Backend::regDeleteKey(const std::string&)
{
    return false;
}

} // namespace win
