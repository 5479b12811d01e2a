// SPDX-License-Identifier: MIT
// The Windows services the plug-ins call, under their Windows names, types and values.
//
// Built for Windows, this header is the real <windows.h> seen through namespace win
// (win_windows.h). Elsewhere every function forwards to the active desktop backend
// (backend.h): a real X11 desktop, the toolkit's own windows, the tests' simulated desktop,
// or, before one is chosen, a NoDesktop on which every call fails. Plug-in code written
// against these names compiles unchanged for both.
//
// The types follow Win32: LONG is 32 bits wide and addresses travel as LONG_PTR
// (SetWindowLongPtr with GWLP_WNDPROC). The one difference a Linux process forces: WCHAR is
// char16_t (UTF-16, like wchar_t on Windows); code that needs both writes QStringView or
// reinterpret_casts to the 16-bit unit it means. The records below start zeroed here but
// not on Windows, so code value-initialises them (APPBARDATA abd{}).
#pragma once

#if defined(_WIN32)
#include "platform/win_windows.h"
#else

#include <cstdint>
#include <ctime>

#define WENLO_PLATFORM_EXPORT __attribute__((visibility("default")))

// Calling conventions: stdcall on 32-bit Windows, nothing to say on Linux.
#ifndef WINAPI
#define WINAPI
#endif
#ifndef CALLBACK
#define CALLBACK
#endif

namespace win {

struct HWND__;
struct HKEY__;
struct HINSTANCE__;
struct HRGN__;
using HWND = HWND__*;
using HKEY = HKEY__*;
using HMODULE = HINSTANCE__*;
using HRGN = HRGN__*;

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using LONG_PTR = std::intptr_t;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using COLORREF = DWORD;
using REGSAM = DWORD;
using WCHAR = char16_t;
using FARPROC = INT_PTR(WINAPI*)();

using WNDPROC = LRESULT(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;
constexpr int MAX_PATH = 260;

struct RECT {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
};

struct POINT {
    LONG x = 0;
    LONG y = 0;
};

struct LASTINPUTINFO {
    UINT cbSize = 0;
    DWORD dwTime = 0;
};

struct WINDOWPOS {
    HWND hwnd = nullptr;
    HWND hwndInsertAfter = nullptr;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    UINT flags = 0;
};

// Its size is what the shell checks cbSize against: 48 bytes on 64-bit builds.
struct APPBARDATA {
    DWORD cbSize = 0;
    HWND hWnd = nullptr;
    UINT uCallbackMessage = 0;
    UINT uEdge = 0;
    RECT rc;
    LPARAM lParam = 0;
};
static_assert(sizeof(APPBARDATA) == (sizeof(void*) == 8 ? 48 : 36),
              "APPBARDATA must have the layout of the Windows record");

inline HWND hwndFromId(std::uintptr_t id)
{
    return reinterpret_cast<HWND>(id);
}
inline std::uintptr_t idFromHwnd(HWND h)
{
    return reinterpret_cast<std::uintptr_t>(h);
}

// Special insert-after values of SetWindowPos.
inline HWND const HWND_TOP = reinterpret_cast<HWND>(std::intptr_t(0));
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(std::intptr_t(1));
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(std::intptr_t(-1));
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(std::intptr_t(-2));

inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t(0x80000001));

// SetWindowPos flags.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;

// Get/SetWindowLong indices and extended styles. A procedure address is pointer-sized:
// it goes through SetWindowLongPtr with GWLP_WNDPROC (there is no GWL_WNDPROC on 64-bit).
constexpr int GWLP_WNDPROC = -4;
constexpr int GWL_EXSTYLE = -20;
// Reported for windows of the topmost band; SetWindowLong cannot set it.
constexpr LONG WS_EX_TOPMOST = 0x00000008;
constexpr LONG WS_EX_TOOLWINDOW = 0x00000080;
constexpr LONG WS_EX_APPWINDOW = 0x00040000;
constexpr LONG WS_EX_LAYERED = 0x00080000;

constexpr DWORD LWA_ALPHA = 0x2;
constexpr UINT RDW_UPDATENOW = 0x0100;

// Window messages.
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
constexpr UINT WM_SIZING = 0x0214;
constexpr UINT WM_MOVING = 0x0216;
constexpr UINT WM_ENTERSIZEMOVE = 0x0231;
constexpr UINT WM_EXITSIZEMOVE = 0x0232;
constexpr WPARAM WMSZ_LEFT = 1;
constexpr WPARAM WMSZ_RIGHT = 2;
constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;

// System metrics and parameters.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CXDOUBLECLK = 36;
constexpr UINT SPI_GETDRAGFULLWINDOWS = 0x0026;
constexpr UINT SPI_GETWORKAREA = 0x0030;

// Shell app bars.
constexpr DWORD ABM_NEW = 0;
constexpr DWORD ABM_REMOVE = 1;
constexpr DWORD ABM_QUERYPOS = 2;
constexpr DWORD ABM_SETPOS = 3;
constexpr DWORD ABM_GETSTATE = 4;
constexpr DWORD ABM_GETTASKBARPOS = 5;
constexpr DWORD ABM_ACTIVATE = 6;
constexpr DWORD ABM_GETAUTOHIDEBAR = 7;
constexpr DWORD ABM_SETAUTOHIDEBAR = 8;
constexpr DWORD ABM_WINDOWPOSCHANGED = 9;
constexpr UINT ABE_LEFT = 0;
constexpr UINT ABE_TOP = 1;
constexpr UINT ABE_RIGHT = 2;
constexpr UINT ABE_BOTTOM = 3;
constexpr WPARAM ABN_STATECHANGE = 0;
constexpr WPARAM ABN_POSCHANGED = 1;
constexpr WPARAM ABN_FULLSCREENAPP = 2;

// Registry.
constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

constexpr int CSIDL_APPDATA = 0x1A;

// user32: windows, styles, stacking.
WENLO_PLATFORM_EXPORT BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y,
                                               int cx, int cy, UINT uFlags);
WENLO_PLATFORM_EXPORT BOOL WINAPI IsWindowUnicode(HWND hWnd);
WENLO_PLATFORM_EXPORT LONG WINAPI GetWindowLongW(HWND hWnd, int nIndex);
WENLO_PLATFORM_EXPORT LONG WINAPI GetWindowLongA(HWND hWnd, int nIndex);
WENLO_PLATFORM_EXPORT LONG WINAPI SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong);
WENLO_PLATFORM_EXPORT LONG WINAPI SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong);
// A procedure set through the A form makes the window ANSI, through the W form Unicode.
// Read back in the other form, a procedure comes as a handle that only CallWindowProc
// and SetWindowLongPtr understand.
WENLO_PLATFORM_EXPORT LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex);
WENLO_PLATFORM_EXPORT LONG_PTR WINAPI GetWindowLongPtrA(HWND hWnd, int nIndex);
WENLO_PLATFORM_EXPORT LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
WENLO_PLATFORM_EXPORT LONG_PTR WINAPI SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
WENLO_PLATFORM_EXPORT BOOL WINAPI EqualRect(const RECT* lprc1, const RECT* lprc2);
WENLO_PLATFORM_EXPORT BOOL WINAPI GetWindowRect(HWND hWnd, RECT* lpRect);
WENLO_PLATFORM_EXPORT BOOL WINAPI UpdateWindow(HWND hWnd);
WENLO_PLATFORM_EXPORT BOOL WINAPI RedrawWindow(HWND hWnd, const RECT* lprcUpdate, HRGN hrgnUpdate,
                                               UINT flags);
// Reached through GetProcAddress("user32.dll", "SetLayeredWindowAttributes") by plug-ins.
WENLO_PLATFORM_EXPORT BOOL WINAPI SetLayeredWindowAttributes(HWND hwnd, COLORREF crKey, BYTE bAlpha,
                                                             DWORD dwFlags);
WENLO_PLATFORM_EXPORT BOOL WINAPI GetLayeredWindowAttributes(HWND hwnd, COLORREF* pcrKey,
                                                             BYTE* pbAlpha, DWORD* pdwFlags);

// user32: window procedures and messages.
WENLO_PLATFORM_EXPORT LRESULT WINAPI CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg,
                                                     WPARAM wParam, LPARAM lParam);
WENLO_PLATFORM_EXPORT LRESULT WINAPI CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg,
                                                     WPARAM wParam, LPARAM lParam);
WENLO_PLATFORM_EXPORT LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam,
                                                    LPARAM lParam);
WENLO_PLATFORM_EXPORT LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam,
                                                    LPARAM lParam);
WENLO_PLATFORM_EXPORT UINT WINAPI RegisterWindowMessageA(const char* lpString);
WENLO_PLATFORM_EXPORT DWORD WINAPI GetMessagePos();

// user32: metrics, input.
WENLO_PLATFORM_EXPORT int WINAPI GetSystemMetrics(int nIndex);
WENLO_PLATFORM_EXPORT BOOL WINAPI SystemParametersInfoA(UINT uiAction, UINT uiParam, void* pvParam,
                                                        UINT fWinIni);
WENLO_PLATFORM_EXPORT BOOL WINAPI GetCursorPos(POINT* lpPoint);
// Reached through GetProcAddress(GetModuleHandleA("user32"), "GetLastInputInfo") by plug-ins.
WENLO_PLATFORM_EXPORT BOOL WINAPI GetLastInputInfo(LASTINPUTINFO* plii);

// kernel32.
WENLO_PLATFORM_EXPORT DWORD WINAPI GetTickCount();
WENLO_PLATFORM_EXPORT HMODULE WINAPI LoadLibraryA(const char* lpLibFileName);
WENLO_PLATFORM_EXPORT HMODULE WINAPI GetModuleHandleA(const char* lpModuleName);
WENLO_PLATFORM_EXPORT FARPROC WINAPI GetProcAddress(HMODULE hModule, const char* lpProcName);

// shell32.
WENLO_PLATFORM_EXPORT UINT_PTR WINAPI SHAppBarMessage(DWORD dwMessage, APPBARDATA* pData);
// Reached through GetProcAddress(LoadLibraryA("Shell32.dll"), ...) by plug-ins.
WENLO_PLATFORM_EXPORT BOOL WINAPI SHGetSpecialFolderPathW(HWND hwndOwner, WCHAR* lpszPath,
                                                          int csidl, BOOL fCreate);
WENLO_PLATFORM_EXPORT BOOL WINAPI SHGetSpecialFolderPathA(HWND hwndOwner, char* lpszPath, int csidl,
                                                          BOOL fCreate);

// advapi32: the per-user registry.
WENLO_PLATFORM_EXPORT LONG WINAPI RegOpenKeyExA(HKEY hKey, const char* lpSubKey, DWORD ulOptions,
                                                REGSAM samDesired, HKEY* phkResult);
WENLO_PLATFORM_EXPORT LONG WINAPI RegCreateKeyExA(HKEY hKey, const char* lpSubKey, DWORD Reserved,
                                                  char* lpClass, DWORD dwOptions, REGSAM samDesired,
                                                  void* lpSecurityAttributes, HKEY* phkResult,
                                                  DWORD* lpdwDisposition);
WENLO_PLATFORM_EXPORT LONG WINAPI RegQueryValueExA(HKEY hKey, const char* lpValueName,
                                                   DWORD* lpReserved, DWORD* lpType, BYTE* lpData,
                                                   DWORD* lpcbData);
WENLO_PLATFORM_EXPORT LONG WINAPI RegSetValueExA(HKEY hKey, const char* lpValueName, DWORD Reserved,
                                                 DWORD dwType, const BYTE* lpData, DWORD cbData);
WENLO_PLATFORM_EXPORT LONG WINAPI RegDeleteValueA(HKEY hKey, const char* lpValueName);
// Deletes a key without subkeys (ERROR_ACCESS_DENIED for one that has some).
WENLO_PLATFORM_EXPORT LONG WINAPI RegDeleteKeyA(HKEY hKey, const char* lpSubKey);
WENLO_PLATFORM_EXPORT LONG WINAPI RegCloseKey(HKEY hKey);

// The C library's time(), in whole seconds; follows the backend's clock.
WENLO_PLATFORM_EXPORT std::time_t time(std::time_t* t);

// Function-pointer types of the entry points looked up at run time.
using PFN_SetLayeredWindowAttributes = BOOL(WINAPI*)(HWND, COLORREF, BYTE, DWORD);
using PFN_GetLastInputInfo = BOOL(WINAPI*)(LASTINPUTINFO*);
using PFN_SHGetSpecialFolderPathW = BOOL(WINAPI*)(HWND, WCHAR*, int, BOOL);
using PFN_SHGetSpecialFolderPathA = BOOL(WINAPI*)(HWND, char*, int, BOOL);

} // namespace win

#endif // !_WIN32
