// SPDX-License-Identifier: MIT
// The Windows flavour of platform/win.h: namespace win is the real <windows.h>.
//
// Functions and types are the system's own declarations. The constants are macros there;
// each is caught as a typed constant of namespace win and its macro undefined, so that
// code which writes win::GWL_EXSTYLE (or, under using namespace win, GWL_EXSTYLE) means the
// same value on every platform. Include this header before anything that needs those
// macros as macros.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
// Leaves out OLE, RPC and the rest that nothing here uses: a third of the parsing time.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <ctime>

#define WENLO_PLATFORM_EXPORT

namespace win {

using ::APPBARDATA;
using ::BOOL;
using ::BYTE;
using ::COLORREF;
using ::DWORD;
using ::FARPROC;
using ::HKEY;
using ::HMODULE;
using ::HRGN;
using ::HWND;
using ::INT_PTR;
using ::LASTINPUTINFO;
using ::LONG;
using ::LONG_PTR;
using ::LPARAM;
using ::LRESULT;
using ::POINT;
using ::RECT;
using ::REGSAM;
using ::UINT;
using ::UINT_PTR;
using ::WCHAR;
using ::WINDOWPOS;
using ::WNDPROC;
using ::WORD;
using ::WPARAM;

// On 32-bit Windows the *LongPtr names are macros for the *Long functions.
using ::CallWindowProcA;
using ::CallWindowProcW;
using ::DefWindowProcA;
using ::DefWindowProcW;
using ::EqualRect;
using ::GetCursorPos;
using ::GetLastInputInfo;
using ::GetLayeredWindowAttributes;
using ::GetMessagePos;
using ::GetModuleHandleA;
using ::GetProcAddress;
using ::GetSystemMetrics;
using ::GetTickCount;
using ::GetWindowLongA;
using ::GetWindowLongPtrA;
using ::GetWindowLongPtrW;
using ::GetWindowLongW;
using ::GetWindowRect;
using ::IsWindowUnicode;
using ::LoadLibraryA;
using ::RedrawWindow;
using ::RegCloseKey;
using ::RegCreateKeyExA;
using ::RegDeleteKeyA;
using ::RegDeleteValueA;
using ::RegisterWindowMessageA;
using ::RegOpenKeyExA;
using ::RegQueryValueExA;
using ::RegSetValueExA;
using ::SetLayeredWindowAttributes;
using ::SetWindowLongA;
using ::SetWindowLongPtrA;
using ::SetWindowLongPtrW;
using ::SetWindowLongW;
using ::SetWindowPos;
using ::SHAppBarMessage;
using ::SystemParametersInfoA;
using ::UpdateWindow;

// The call must be qualified: inside this namespace a plain time(t) would find this function and
// recurse. t may be null, in which case the time is only returned.
inline std::time_t time(std::time_t* t)
{
    return std::time(t);
}

// Only reinterprets the number as a pointer-sized handle. Nothing checks that such a window
// exists, and 0 becomes the null handle.
inline HWND hwndFromId(std::uintptr_t id)
{
    return reinterpret_cast<HWND>(id);
}
// The inverse of hwndFromId(): uintptr_t is as wide as a pointer, so a handle turned into a number
// and back compares equal to the original on 32-bit and 64-bit Windows alike.
inline std::uintptr_t idFromHwnd(HWND h)
{
    return reinterpret_cast<std::uintptr_t>(h);
}

using PFN_SetLayeredWindowAttributes = BOOL(WINAPI*)(HWND, COLORREF, BYTE, DWORD);
using PFN_GetLastInputInfo = BOOL(WINAPI*)(LASTINPUTINFO*);
using PFN_SHGetSpecialFolderPathW = BOOL(WINAPI*)(HWND, WCHAR*, int, BOOL);
using PFN_SHGetSpecialFolderPathA = BOOL(WINAPI*)(HWND, char*, int, BOOL);
// SHGetSpecialFolderPath is only ever looked up at run time (shell32 before 4.71 lacks
// it), so <shlobj.h>, which brings OLE along, stays out; its folder number is fixed.
#ifndef CSIDL_APPDATA
#define CSIDL_APPDATA 0x001A
#endif

namespace macro {
// First of three steps. While TRUE is a macro, a declaration of a constant named TRUE would expand
// to one named 1 and not compile; once it is undefined, its value is gone. So the value is kept
// here under a name with a trailing underscore, a different token that the preprocessor leaves
// alone, then the macro is undefined, then the plain name is declared from the copy. A new
// constant needs a line in each of the three lists.
inline const BOOL TRUE_ = TRUE;
inline const BOOL FALSE_ = FALSE;
// Initialised from a literal, a const int stays usable in constant expressions, and so does the
// copy made from it below: char buffer[MAX_PATH] still compiles.
inline const int MAX_PATH_ = MAX_PATH;
// These four are small integers cast to pointers (0, 1, -1, -2), not handles of real windows; they
// stand for places in the window order when passed as the insert-after argument of SetWindowPos.
// The casts are why they cannot be constexpr.
inline const HWND HWND_TOP_ = HWND_TOP;
inline const HWND HWND_BOTTOM_ = HWND_BOTTOM;
inline const HWND HWND_TOPMOST_ = HWND_TOPMOST;
inline const HWND HWND_NOTOPMOST_ = HWND_NOTOPMOST;
inline const HKEY HKEY_CURRENT_USER_ = HKEY_CURRENT_USER;
// The SWP_ values are single bits, joined with |: SWP_NOSIZE | SWP_NOMOVE is 0x1 | 0x2 = 0x3,
// which makes SetWindowPos ignore its position and size arguments.
inline const UINT SWP_NOSIZE_ = SWP_NOSIZE;
inline const UINT SWP_NOMOVE_ = SWP_NOMOVE;
inline const UINT SWP_NOZORDER_ = SWP_NOZORDER;
inline const UINT SWP_NOACTIVATE_ = SWP_NOACTIVATE;
inline const UINT SWP_FRAMECHANGED_ = SWP_FRAMECHANGED;
// The index has to be signed: the system's own window fields have negative offsets (GWLP_WNDPROC
// is -4, GWL_EXSTYLE is -20), while offsets from 0 up address the window's extra bytes.
inline const int GWLP_WNDPROC_ = GWLP_WNDPROC;
inline const int GWL_EXSTYLE_ = GWL_EXSTYLE;
inline const LONG WS_EX_TOPMOST_ = WS_EX_TOPMOST;
inline const LONG WS_EX_TOOLWINDOW_ = WS_EX_TOOLWINDOW;
inline const LONG WS_EX_APPWINDOW_ = WS_EX_APPWINDOW;
inline const LONG WS_EX_LAYERED_ = WS_EX_LAYERED;
inline const DWORD LWA_ALPHA_ = LWA_ALPHA;
inline const UINT RDW_UPDATENOW_ = RDW_UPDATENOW;
inline const UINT WM_DESTROY_ = WM_DESTROY;
inline const UINT WM_ACTIVATE_ = WM_ACTIVATE;
inline const UINT WM_SHOWWINDOW_ = WM_SHOWWINDOW;
inline const UINT WM_WINDOWPOSCHANGED_ = WM_WINDOWPOSCHANGED;
inline const UINT WM_NCMOUSEMOVE_ = WM_NCMOUSEMOVE;
inline const UINT WM_SIZING_ = WM_SIZING;
inline const UINT WM_MOVING_ = WM_MOVING;
inline const UINT WM_ENTERSIZEMOVE_ = WM_ENTERSIZEMOVE;
inline const UINT WM_EXITSIZEMOVE_ = WM_EXITSIZEMOVE;
// WPARAM, because the dragged edge arrives in the wParam of WM_SIZING. Corners have values of
// their own there, so a corner drag equals neither of these two.
inline const WPARAM WMSZ_LEFT_ = WMSZ_LEFT;
inline const WPARAM WMSZ_RIGHT_ = WMSZ_RIGHT;
// The state is the low word of WM_ACTIVATE's wParam; the high word tells whether the window is
// minimised. Compare the low word, or a minimised window's message matches neither value.
inline const WPARAM WA_INACTIVE_ = WA_INACTIVE;
inline const WPARAM WA_ACTIVE_ = WA_ACTIVE;
inline const int SM_CXSCREEN_ = SM_CXSCREEN;
inline const int SM_CYSCREEN_ = SM_CYSCREEN;
inline const int SM_CXBORDER_ = SM_CXBORDER;
inline const int SM_CXDOUBLECLK_ = SM_CXDOUBLECLK;
inline const UINT SPI_GETDRAGFULLWINDOWS_ = SPI_GETDRAGFULLWINDOWS;
inline const UINT SPI_GETWORKAREA_ = SPI_GETWORKAREA;
inline const DWORD ABM_NEW_ = ABM_NEW;
inline const DWORD ABM_REMOVE_ = ABM_REMOVE;
inline const DWORD ABM_QUERYPOS_ = ABM_QUERYPOS;
inline const DWORD ABM_SETPOS_ = ABM_SETPOS;
inline const DWORD ABM_GETSTATE_ = ABM_GETSTATE;
inline const DWORD ABM_GETTASKBARPOS_ = ABM_GETTASKBARPOS;
inline const DWORD ABM_ACTIVATE_ = ABM_ACTIVATE;
inline const DWORD ABM_GETAUTOHIDEBAR_ = ABM_GETAUTOHIDEBAR;
inline const DWORD ABM_SETAUTOHIDEBAR_ = ABM_SETAUTOHIDEBAR;
inline const DWORD ABM_WINDOWPOSCHANGED_ = ABM_WINDOWPOSCHANGED;
// Numbered 0 to 3 clockwise from the left: left, top, right, bottom. A zeroed APPBARDATA therefore
// already names the left edge in uEdge.
inline const UINT ABE_LEFT_ = ABE_LEFT;
inline const UINT ABE_TOP_ = ABE_TOP;
inline const UINT ABE_RIGHT_ = ABE_RIGHT;
inline const UINT ABE_BOTTOM_ = ABE_BOTTOM;
// The ABN_ codes come the other way, from the shell to the app bar, in the wParam of the callback
// message it registered; hence WPARAM, not the DWORD of the ABM_ requests.
inline const WPARAM ABN_STATECHANGE_ = ABN_STATECHANGE;
inline const WPARAM ABN_POSCHANGED_ = ABN_POSCHANGED;
inline const WPARAM ABN_FULLSCREENAPP_ = ABN_FULLSCREENAPP;
inline const LONG ERROR_SUCCESS_ = ERROR_SUCCESS;
inline const LONG ERROR_FILE_NOT_FOUND_ = ERROR_FILE_NOT_FOUND;
inline const LONG ERROR_ACCESS_DENIED_ = ERROR_ACCESS_DENIED;
inline const LONG ERROR_INVALID_HANDLE_ = ERROR_INVALID_HANDLE;
inline const LONG ERROR_INVALID_PARAMETER_ = ERROR_INVALID_PARAMETER;
inline const LONG ERROR_MORE_DATA_ = ERROR_MORE_DATA;
inline const REGSAM KEY_READ_ = KEY_READ;
inline const REGSAM KEY_ALL_ACCESS_ = KEY_ALL_ACCESS;
inline const DWORD REG_OPTION_NON_VOLATILE_ = REG_OPTION_NON_VOLATILE;
inline const DWORD REG_CREATED_NEW_KEY_ = REG_CREATED_NEW_KEY;
inline const DWORD REG_OPENED_EXISTING_KEY_ = REG_OPENED_EXISTING_KEY;
inline const DWORD REG_NONE_ = REG_NONE;
inline const DWORD REG_SZ_ = REG_SZ;
inline const DWORD REG_BINARY_ = REG_BINARY;
inline const DWORD REG_DWORD_ = REG_DWORD;
// int, to match the folder parameter of the two PFN_SHGetSpecialFolderPath types. The value is the
// SDK's if it was defined, else the one defined above.
inline const int CSIDL_APPDATA_ = CSIDL_APPDATA;
} // namespace macro
} // namespace win

#undef TRUE
#undef FALSE
#undef MAX_PATH
#undef HWND_TOP
#undef HWND_BOTTOM
#undef HWND_TOPMOST
#undef HWND_NOTOPMOST
#undef HKEY_CURRENT_USER
#undef SWP_NOSIZE
#undef SWP_NOMOVE
#undef SWP_NOZORDER
#undef SWP_NOACTIVATE
#undef SWP_FRAMECHANGED
#undef GWLP_WNDPROC
#undef GWL_EXSTYLE
#undef WS_EX_TOPMOST
#undef WS_EX_TOOLWINDOW
#undef WS_EX_APPWINDOW
#undef WS_EX_LAYERED
#undef LWA_ALPHA
#undef RDW_UPDATENOW
#undef WM_DESTROY
#undef WM_ACTIVATE
#undef WM_SHOWWINDOW
#undef WM_WINDOWPOSCHANGED
#undef WM_NCMOUSEMOVE
#undef WM_SIZING
#undef WM_MOVING
#undef WM_ENTERSIZEMOVE
#undef WM_EXITSIZEMOVE
#undef WMSZ_LEFT
#undef WMSZ_RIGHT
#undef WA_INACTIVE
#undef WA_ACTIVE
#undef SM_CXSCREEN
#undef SM_CYSCREEN
#undef SM_CXBORDER
#undef SM_CXDOUBLECLK
#undef SPI_GETDRAGFULLWINDOWS
#undef SPI_GETWORKAREA
#undef ABM_NEW
#undef ABM_REMOVE
#undef ABM_QUERYPOS
#undef ABM_SETPOS
#undef ABM_GETSTATE
#undef ABM_GETTASKBARPOS
#undef ABM_ACTIVATE
#undef ABM_GETAUTOHIDEBAR
#undef ABM_SETAUTOHIDEBAR
#undef ABM_WINDOWPOSCHANGED
#undef ABE_LEFT
#undef ABE_TOP
#undef ABE_RIGHT
#undef ABE_BOTTOM
#undef ABN_STATECHANGE
#undef ABN_POSCHANGED
#undef ABN_FULLSCREENAPP
#undef ERROR_SUCCESS
#undef ERROR_FILE_NOT_FOUND
#undef ERROR_ACCESS_DENIED
#undef ERROR_INVALID_HANDLE
#undef ERROR_INVALID_PARAMETER
#undef ERROR_MORE_DATA
#undef KEY_READ
#undef KEY_ALL_ACCESS
#undef REG_OPTION_NON_VOLATILE
#undef REG_CREATED_NEW_KEY
#undef REG_OPENED_EXISTING_KEY
#undef REG_NONE
#undef REG_SZ
#undef REG_BINARY
#undef REG_DWORD
#undef CSIDL_APPDATA

namespace win {
// The macros are gone here, so these are ordinary names that obey scope. A BOOL counts as true
// when nonzero: compare results with FALSE, since a true result need not equal TRUE.
inline const BOOL TRUE = macro::TRUE_;
inline const BOOL FALSE = macro::FALSE_;
inline const int MAX_PATH = macro::MAX_PATH_;
// Copies a variable whose initialiser is a pointer cast, not a constant expression. Should it be
// set up at run time, inline variables defined in the same order in each translation unit are
// initialised in that order, so macro::HWND_TOP_ comes first; the macro block must stay above this
// one.
inline const HWND HWND_TOP = macro::HWND_TOP_;
inline const HWND HWND_BOTTOM = macro::HWND_BOTTOM_;
inline const HWND HWND_TOPMOST = macro::HWND_TOPMOST_;
inline const HWND HWND_NOTOPMOST = macro::HWND_NOTOPMOST_;
inline const HKEY HKEY_CURRENT_USER = macro::HKEY_CURRENT_USER_;
inline const UINT SWP_NOSIZE = macro::SWP_NOSIZE_;
inline const UINT SWP_NOMOVE = macro::SWP_NOMOVE_;
inline const UINT SWP_NOZORDER = macro::SWP_NOZORDER_;
inline const UINT SWP_NOACTIVATE = macro::SWP_NOACTIVATE_;
inline const UINT SWP_FRAMECHANGED = macro::SWP_FRAMECHANGED_;
inline const int GWLP_WNDPROC = macro::GWLP_WNDPROC_;
inline const int GWL_EXSTYLE = macro::GWL_EXSTYLE_;
inline const LONG WS_EX_TOPMOST = macro::WS_EX_TOPMOST_;
inline const LONG WS_EX_TOOLWINDOW = macro::WS_EX_TOOLWINDOW_;
inline const LONG WS_EX_APPWINDOW = macro::WS_EX_APPWINDOW_;
// SetLayeredWindowAttributes fails on a window without this style, so it has to be set first.
inline const LONG WS_EX_LAYERED = macro::WS_EX_LAYERED_;
inline const DWORD LWA_ALPHA = macro::LWA_ALPHA_;
inline const UINT RDW_UPDATENOW = macro::RDW_UPDATENOW_;
inline const UINT WM_DESTROY = macro::WM_DESTROY_;
inline const UINT WM_ACTIVATE = macro::WM_ACTIVATE_;
inline const UINT WM_SHOWWINDOW = macro::WM_SHOWWINDOW_;
inline const UINT WM_WINDOWPOSCHANGED = macro::WM_WINDOWPOSCHANGED_;
inline const UINT WM_NCMOUSEMOVE = macro::WM_NCMOUSEMOVE_;
inline const UINT WM_SIZING = macro::WM_SIZING_;
inline const UINT WM_MOVING = macro::WM_MOVING_;
inline const UINT WM_ENTERSIZEMOVE = macro::WM_ENTERSIZEMOVE_;
inline const UINT WM_EXITSIZEMOVE = macro::WM_EXITSIZEMOVE_;
inline const WPARAM WMSZ_LEFT = macro::WMSZ_LEFT_;
inline const WPARAM WMSZ_RIGHT = macro::WMSZ_RIGHT_;
inline const WPARAM WA_INACTIVE = macro::WA_INACTIVE_;
inline const WPARAM WA_ACTIVE = macro::WA_ACTIVE_;
inline const int SM_CXSCREEN = macro::SM_CXSCREEN_;
inline const int SM_CYSCREEN = macro::SM_CYSCREEN_;
inline const int SM_CXBORDER = macro::SM_CXBORDER_;
inline const int SM_CXDOUBLECLK = macro::SM_CXDOUBLECLK_;
inline const UINT SPI_GETDRAGFULLWINDOWS = macro::SPI_GETDRAGFULLWINDOWS_;
inline const UINT SPI_GETWORKAREA = macro::SPI_GETWORKAREA_;
// ABM_NEW is 0, so a zero message registers an app bar; it is no empty request.
inline const DWORD ABM_NEW = macro::ABM_NEW_;
inline const DWORD ABM_REMOVE = macro::ABM_REMOVE_;
inline const DWORD ABM_QUERYPOS = macro::ABM_QUERYPOS_;
inline const DWORD ABM_SETPOS = macro::ABM_SETPOS_;
inline const DWORD ABM_GETSTATE = macro::ABM_GETSTATE_;
inline const DWORD ABM_GETTASKBARPOS = macro::ABM_GETTASKBARPOS_;
inline const DWORD ABM_ACTIVATE = macro::ABM_ACTIVATE_;
inline const DWORD ABM_GETAUTOHIDEBAR = macro::ABM_GETAUTOHIDEBAR_;
inline const DWORD ABM_SETAUTOHIDEBAR = macro::ABM_SETAUTOHIDEBAR_;
inline const DWORD ABM_WINDOWPOSCHANGED = macro::ABM_WINDOWPOSCHANGED_;
inline const UINT ABE_LEFT = macro::ABE_LEFT_;
inline const UINT ABE_TOP = macro::ABE_TOP_;
inline const UINT ABE_RIGHT = macro::ABE_RIGHT_;
inline const UINT ABE_BOTTOM = macro::ABE_BOTTOM_;
inline const WPARAM ABN_STATECHANGE = macro::ABN_STATECHANGE_;
inline const WPARAM ABN_POSCHANGED = macro::ABN_POSCHANGED_;
inline const WPARAM ABN_FULLSCREENAPP = macro::ABN_FULLSCREENAPP_;
// LONG, since the registry functions return their error code directly, not through GetLastError().
// Success is 0, so a plain if on such a result is taken on failure.
inline const LONG ERROR_SUCCESS = macro::ERROR_SUCCESS_;
inline const LONG ERROR_FILE_NOT_FOUND = macro::ERROR_FILE_NOT_FOUND_;
inline const LONG ERROR_ACCESS_DENIED = macro::ERROR_ACCESS_DENIED_;
inline const LONG ERROR_INVALID_HANDLE = macro::ERROR_INVALID_HANDLE_;
inline const LONG ERROR_INVALID_PARAMETER = macro::ERROR_INVALID_PARAMETER_;
inline const LONG ERROR_MORE_DATA = macro::ERROR_MORE_DATA_;
inline const REGSAM KEY_READ = macro::KEY_READ_;
inline const REGSAM KEY_ALL_ACCESS = macro::KEY_ALL_ACCESS_;
inline const DWORD REG_OPTION_NON_VOLATILE = macro::REG_OPTION_NON_VOLATILE_;
inline const DWORD REG_CREATED_NEW_KEY = macro::REG_CREATED_NEW_KEY_;
inline const DWORD REG_OPENED_EXISTING_KEY = macro::REG_OPENED_EXISTING_KEY_;
// 0 is itself a value type, so a type of 0 does not mean that a value is missing; the return code
// tells that.
inline const DWORD REG_NONE = macro::REG_NONE_;
inline const DWORD REG_SZ = macro::REG_SZ_;
inline const DWORD REG_BINARY = macro::REG_BINARY_;
inline const DWORD REG_DWORD = macro::REG_DWORD_;
inline const int CSIDL_APPDATA = macro::CSIDL_APPDATA_;
} // namespace win
