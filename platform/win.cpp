// SPDX-License-Identifier: MIT
#include "platform/backend.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace win {

using namespace platform;

namespace {

// Module handles are small indices into this table of canonical names; handle 0 is null.
std::vector<std::string>& moduleTable()
{
    // Built on first use and never shrunk, so a handle keeps its meaning for the life of the
    // process.
    static std::vector<std::string> table;
    return table;
}

// The same name gives the same handle each time. The first name stored gets 1, as index 0 plus 1,
// which keeps 0 free for null.
HMODULE moduleHandle(const std::string& canonical)
{
    auto& table = moduleTable();
    auto it = std::find(table.begin(), table.end(), canonical);
    if (it == table.end()) {
        table.push_back(canonical);
        it = table.end() - 1;
    }
    return reinterpret_cast<HMODULE>(std::uintptr_t(it - table.begin() + 1));
}

// Reverses moduleHandle. The pointer leads into the vector, so it must not be kept across a call
// that may add a module.
const std::string* moduleName(HMODULE h)
{
    const auto index = reinterpret_cast<std::uintptr_t>(h);
    auto& table = moduleTable();
    if (index == 0 || index > table.size())
        return nullptr;
    return &table[index - 1];
}

// `module` must be spelled in canonical form, since GetProcAddress compares it with the names in
// the module table.
struct EntryPoint {
    const char* module;
    const char* name;
    FARPROC address;
};

// Through void (*)(), the one function type that casts to any other without a warning.
template<typename F> FARPROC entry(F* f)
{
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(f));
}

// A row here supplies only the address; the backend still decides in GetProcAddress whether this
// desktop offers the function. A function without a row cannot be found at all.
const EntryPoint kEntryPoints[] = {
    {"user32", "SetLayeredWindowAttributes", entry(&SetLayeredWindowAttributes)},
    {"user32", "GetLastInputInfo", entry(&GetLastInputInfo)},
    {"shell32", "SHGetSpecialFolderPathW", entry(&SHGetSpecialFolderPathW)},
    {"shell32", "SHGetSpecialFolderPathA", entry(&SHGetSpecialFolderPathA)},
};

// A procedure read back in the other character set than it was set with comes as a
// handle into this table (as user32 does), so that a caller that stores it and puts it
// back, or calls it through CallWindowProc, reaches the procedure in its own set.
struct ProcHandle {
    WNDPROC proc;
    bool unicode;
};
// Added to the table index, so the first handle is 0xFFFF0000 and the second 0xFFFF0001. These
// values are not addresses and must pass through procFromCaller before a call.
constexpr std::uintptr_t kProcHandleBase = 0xFFFF0000u;

// Entries are never removed, because a caller may hold on to a handle for as long as it likes.
std::vector<ProcHandle>& procHandles()
{
    static std::vector<ProcHandle> table;
    return table;
}

// Turns a procedure into the value a W or A caller should see. A null procedure or a matching
// character set passes through as a plain address; otherwise the pair gets a handle.
LONG_PTR procForCaller(WNDPROC proc, bool procUnicode, bool callerUnicode)
{
    if (!proc || procUnicode == callerUnicode)
        return reinterpret_cast<LONG_PTR>(proc);
    auto& table = procHandles();
    // Looking for the pair first keeps the table from growing each time the same procedure is
    // read.
    auto it = std::find_if(table.begin(), table.end(), [&](const ProcHandle& h) {
        return h.proc == proc && h.unicode == procUnicode;
    });
    if (it == table.end()) {
        table.push_back({proc, procUnicode});
        it = table.end() - 1;
    }
    return LONG_PTR(kProcHandleBase + std::uintptr_t(it - table.begin()));
}

// The procedure behind a value a caller passes, with its character set.
ProcHandle procFromCaller(LONG_PTR value, bool callerUnicode)
{
    const auto v = std::uintptr_t(value);
    const auto& table = procHandles();
    // The lower bound comes first so that the subtraction cannot wrap. A value outside the table's
    // range is taken as a real address in the caller's own character set.
    if (v >= kProcHandleBase && v - kProcHandleBase < table.size())
        return table[v - kProcHandleBase];
    return {reinterpret_cast<WNDPROC>(value), callerUnicode};
}

// Open registry keys: handle value = index + 1 into this table of key paths.
std::vector<std::string>& keyTable()
{
    static std::vector<std::string> table;
    return table;
}

// An empty string marks a closed key, so a closed handle gives null just like one that was never
// issued.
const std::string* keyPath(HKEY h)
{
    const auto index = reinterpret_cast<std::uintptr_t>(h);
    auto& table = keyTable();
    if (index == 0 || index > table.size() || table[index - 1].empty())
        return nullptr;
    return &table[index - 1];
}

// Takes the first closed slot before growing the table. With handles 1, 2 and 3 open, closing 2
// makes the next open return 2 again, perhaps for another key. Opening one path twice gives two
// handles that are closed separately.
HKEY openKeyHandle(const std::string& path)
{
    auto& table = keyTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].empty()) {
            table[i] = path;
            return reinterpret_cast<HKEY>(std::uintptr_t(i + 1));
        }
    }
    table.push_back(path);
    return reinterpret_cast<HKEY>(std::uintptr_t(table.size()));
}

// The path below HKEY_CURRENT_USER of `subKey` under `root`, which is HKEY_CURRENT_USER
// or an open key; a null or empty subKey means root itself.
bool rootAndSubKey(HKEY root, const char* subKey, std::string* path)
{
    std::string base;
    // `base` stays empty for HKEY_CURRENT_USER because stored paths start below it. A closed or
    // unknown root is the one way to fail.
    if (root != HKEY_CURRENT_USER) {
        const std::string* open = keyPath(root);
        if (!open)
            return false;
        base = *open;
    }
    // The separator goes in only when both halves have text: "Software" and "App" give
    // "Software\App", and either one alone is used as it is.
    const std::string sub = subKey ? subKey : "";
    *path = base.empty() ? sub : sub.empty() ? base : base + "\\" + sub;
    return true;
}

} // namespace

BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags)
{
    return backend()->windows().setWindowPos(hWnd, hWndInsertAfter, X, Y, cx, cy, uFlags) ? TRUE
                                                                                          : FALSE;
}

BOOL IsWindowUnicode(HWND hWnd)
{
    Backend* b = backend();
    // The window test comes first, so a handle that is no window answers FALSE.
    return b->windows().isWindow(hWnd) && b->procedures().windowProcUnicode(hWnd) ? TRUE : FALSE;
}

// The extended style as Windows reports it: the topmost band shows as WS_EX_TOPMOST.
static LONG exStyleOf(const Windows& windows, HWND hWnd)
{
    // The stored bit is masked out and replaced by the window's real band, so the two cannot
    // disagree in what callers see.
    return (windows.exStyle(hWnd) & ~WS_EX_TOPMOST) | (windows.isTopmost(hWnd) ? WS_EX_TOPMOST : 0);
}

// Serves all four GetWindowLong forms: `unicode` is the caller's character set and `pointerSized`
// marks the Ptr forms. A bad window and an unsupported index both give 0.
static LONG_PTR getWindowLong(HWND hWnd, int nIndex, bool unicode, bool pointerSized)
{
    Backend* b = backend();
    if (!b->windows().isWindow(hWnd))
        return 0;
    switch (nIndex) {
    case GWL_EXSTYLE:
        return exStyleOf(b->windows(), hWnd);
    case GWLP_WNDPROC: {
        // A 32-bit LONG cannot carry an address of this process.
        if (!pointerSized)
            return 0;
        const WindowProcedures& procs = b->procedures();
        // If the procedure was set in the other character set, the caller gets a handle here
        // rather than the address.
        return procForCaller(procs.windowProc(hWnd), procs.windowProcUnicode(hWnd), unicode);
    }
    default:
        return 0;
    }
}

// Serves all four SetWindowLong forms and returns the previous value as the matching getter would
// have shown it, or 0 on failure.
static LONG_PTR setWindowLong(HWND hWnd, int nIndex, LONG_PTR value, bool unicode,
                              bool pointerSized)
{
    Backend* b = backend();
    if (!b->windows().isWindow(hWnd))
        return 0;
    switch (nIndex) {
    case GWL_EXSTYLE: {
        // Read before the change, since it is the return value.
        const LONG old = exStyleOf(b->windows(), hWnd);
        // Only SetWindowPos moves a window into or out of the topmost band.
        return b->windows().setExStyle(hWnd, LONG(value) & ~WS_EX_TOPMOST) ? old : 0;
    }
    case GWLP_WNDPROC: {
        if (!pointerSized)
            return 0;
        WindowProcedures& procs = b->procedures();
        // Must be read before setWindowProc replaces it, because it describes the old procedure
        // returned below.
        const bool oldUnicode = procs.windowProcUnicode(hWnd);
        // Resolving handles makes subclassing reversible. A W caller replacing an A procedure P
        // gets a handle, say 0xFFFF0000; passing that back later restores P itself, still marked
        // as an A procedure.
        const ProcHandle next = procFromCaller(value, unicode);
        const WNDPROC old = procs.setWindowProc(hWnd, next.proc, next.unicode);
        return procForCaller(old, oldUnicode, unicode);
    }
    default:
        return 0;
    }
}

// The four plain forms pass false for `pointerSized`, so GWL_EXSTYLE works through them but
// GWLP_WNDPROC gives 0.
LONG GetWindowLongW(HWND hWnd, int nIndex)
{
    return LONG(getWindowLong(hWnd, nIndex, true, false));
}
LONG GetWindowLongA(HWND hWnd, int nIndex)
{
    return LONG(getWindowLong(hWnd, nIndex, false, false));
}
LONG SetWindowLongW(HWND hWnd, int nIndex, LONG v)
{
    return LONG(setWindowLong(hWnd, nIndex, v, true, false));
}
LONG SetWindowLongA(HWND hWnd, int nIndex, LONG v)
{
    return LONG(setWindowLong(hWnd, nIndex, v, false, false));
}
// The Ptr forms return the full width, so they are the ones that can read and replace a window
// procedure.
LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex)
{
    return getWindowLong(hWnd, nIndex, true, true);
}
LONG_PTR GetWindowLongPtrA(HWND hWnd, int nIndex)
{
    return getWindowLong(hWnd, nIndex, false, true);
}
LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR v)
{
    return setWindowLong(hWnd, nIndex, v, true, true);
}
LONG_PTR SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR v)
{
    return setWindowLong(hWnd, nIndex, v, false, true);
}

// A null on either side gives FALSE, even when both are null.
BOOL EqualRect(const RECT* a, const RECT* b)
{
    if (!a || !b)
        return FALSE;
    return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom
        ? TRUE
        : FALSE;
}

BOOL GetWindowRect(HWND hWnd, RECT* lpRect)
{
    if (!lpRect)
        return FALSE;
    return backend()->windows().windowRect(hWnd, lpRect) ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hWnd)
{
    return backend()->windows().updateWindow(hWnd) ? TRUE : FALSE;
}

// The rectangle and region are ignored: only the window and the flags reach the backend.
BOOL RedrawWindow(HWND hWnd, const RECT*, HRGN, UINT flags)
{
    return backend()->windows().redraw(hWnd, flags) ? TRUE : FALSE;
}

// The colour key is dropped here, and GetLayeredWindowAttributes reports it as 0.
BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF, BYTE bAlpha, DWORD dwFlags)
{
    return backend()->windows().setLayeredAlpha(hwnd, bAlpha, dwFlags) ? TRUE : FALSE;
}

BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* pcrKey, BYTE* pbAlpha, DWORD* pdwFlags)
{
    const Windows& windows = backend()->windows();
    BYTE alpha = 0;
    DWORD flags = 0;
    // The window must exist, carry WS_EX_LAYERED and have an alpha the backend can report. Until
    // all three hold, the caller's variables stay untouched; each of the three pointers may be
    // null.
    if (!windows.isWindow(hwnd) || !(windows.exStyle(hwnd) & WS_EX_LAYERED)
        || !windows.layeredAlpha(hwnd, &alpha, &flags))
        return FALSE;
    if (pcrKey)
        *pcrKey = 0;
    if (pbAlpha)
        *pbAlpha = alpha;
    if (pdwFlags)
        *pdwFlags = flags;
    return TRUE;
}

static LRESULT callWindowProc(WNDPROC proc, bool unicode, HWND hWnd, UINT Msg, WPARAM wParam,
                              LPARAM lParam)
{
    if (!proc)
        return 0;
    // None of the messages of this desktop carry text, so nothing needs converting.
    const ProcHandle target = procFromCaller(reinterpret_cast<LONG_PTR>(proc), unicode);
    return target.proc ? target.proc(hWnd, Msg, wParam, lParam) : 0;
}

LRESULT CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    return callWindowProc(lpPrevWndFunc, true, hWnd, Msg, wParam, lParam);
}

LRESULT CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    return callWindowProc(lpPrevWndFunc, false, hWnd, Msg, wParam, lParam);
}

LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    return backend()->procedures().defaultProc(hWnd, Msg, wParam, lParam);
}

LRESULT DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    return backend()->procedures().defaultProc(hWnd, Msg, wParam, lParam);
}

UINT RegisterWindowMessageA(const char* lpString)
{
    // 0 is the failure value of this call, so a null or empty name never reaches the backend.
    if (!lpString || !*lpString)
        return 0;
    return backend()->procedures().registerMessage(lpString);
}

DWORD GetMessagePos()
{
    return backend()->input().messagePos();
}

int GetSystemMetrics(int nIndex)
{
    return backend()->shell().systemMetric(nIndex);
}

BOOL SystemParametersInfoA(UINT uiAction, UINT, void* pvParam, UINT)
{
    // Both supported actions write through pvParam, so null is refused before the action is looked
    // at. It must point to a RECT for the work area and to a BOOL for the drag setting.
    if (!pvParam)
        return FALSE;
    const Shell& shell = backend()->shell();
    switch (uiAction) {
    case SPI_GETWORKAREA:
        return shell.workArea(static_cast<RECT*>(pvParam)) ? TRUE : FALSE;
    case SPI_GETDRAGFULLWINDOWS: {
        // A setting of user32's: no answer where the desktop has no user32.
        bool on = false;
        if (!shell.dragFullWindows(&on))
            return FALSE;
        *static_cast<BOOL*>(pvParam) = on ? TRUE : FALSE;
        return TRUE;
    }
    default:
        return FALSE;
    }
}

BOOL GetCursorPos(POINT* lpPoint)
{
    if (!lpPoint)
        return FALSE;
    return backend()->input().cursorPos(lpPoint) ? TRUE : FALSE;
}

BOOL GetLastInputInfo(LASTINPUTINFO* plii)
{
    // The caller must set cbSize beforehand, to exactly 8: 4 bytes for each of the two fields.
    if (!plii || plii->cbSize != sizeof(UINT) + sizeof(DWORD))
        return FALSE;
    // Read into a local so that dwTime keeps its value if the backend has no answer.
    DWORD tick = 0;
    if (!backend()->input().lastInputTick(&tick))
        return FALSE;
    plii->dwTime = tick;
    return TRUE;
}

DWORD GetTickCount()
{
    return backend()->clocks().tickCount();
}

HMODULE LoadLibraryA(const char* lpLibFileName)
{
    if (!lpLibFileName)
        return nullptr;
    const std::string name = canonicalModuleName(lpLibFileName);
    // Checked before a handle is made, so a module this desktop lacks never enters the table.
    // Handles are not counted: loading again returns the same one.
    if (!backend()->modules().hasModule(name))
        return nullptr;
    return moduleHandle(name);
}

HMODULE GetModuleHandleA(const char* lpModuleName)
{
    // Every module this desktop offers counts as loaded into the process already.
    return LoadLibraryA(lpModuleName);
}

FARPROC GetProcAddress(HMODULE hModule, const char* lpProcName)
{
    const Modules& modules = backend()->modules();
    const std::string* module = moduleName(hModule);
    // The module is checked with the backend again, as a handle outlives any change in what the
    // desktop offers.
    if (!module || !lpProcName || !modules.hasModule(*module))
        return nullptr;
    for (const EntryPoint& e : kEntryPoints) {
        // The comparison is case-sensitive. The first matching row settles the answer, so a
        // function the backend does not offer gives null although its address is known here.
        if (*module == e.module && std::strcmp(lpProcName, e.name) == 0)
            return modules.hasEntry(*module, lpProcName) ? e.address : nullptr;
    }
    return nullptr;
}

UINT_PTR SHAppBarMessage(DWORD dwMessage, APPBARDATA* pData)
{
    // A record of another size is from a build for another architecture (36 bytes on
    // 32-bit, 48 on 64-bit): the shell refuses it rather than read past its end.
    if (!pData || pData->cbSize < sizeof(APPBARDATA))
        return 0;
    // The caller's own record is passed on, so a rectangle adjusted by the shell comes back in
    // pData->rc.
    return backend()->shell().appBarMessage(dwMessage, pData);
}

BOOL SHGetSpecialFolderPathW(HWND, WCHAR* lpszPath, int csidl, BOOL fCreate)
{
    if (!lpszPath || csidl != CSIDL_APPDATA)
        return FALSE;
    std::u16string folder;
    // `>=` leaves room for the terminator: with MAX_PATH at 260, the longest folder that fits has
    // 259 units. The caller's buffer must hold MAX_PATH units, as no size is passed.
    if (!backend()->shell().appDataFolder(&folder, fCreate != FALSE) || folder.size() >= MAX_PATH)
        return FALSE;
    std::copy(folder.begin(), folder.end(), lpszPath);
    lpszPath[folder.size()] = 0;
    return TRUE;
}

BOOL SHGetSpecialFolderPathA(HWND, char* lpszPath, int csidl, BOOL fCreate)
{
    if (!lpszPath || csidl != CSIDL_APPDATA)
        return FALSE;
    std::u16string folder;
    if (!backend()->shell().appDataFolder(&folder, fCreate != FALSE))
        return FALSE;
    // The narrow form carries the folder in UTF-8, the local 8-bit encoding here.
    std::string narrow;
    // Converts UTF-16 to UTF-8 by hand, one code point per turn.
    for (std::size_t i = 0; i < folder.size(); ++i) {
        char32_t c = folder[i];
        // A high surrogate joins the unit after it, and ++i consumes that unit. D83D DE00 gives
        // 0x10000 + 0xF400 + 0x200 = 0x1F600. The test on i + 1 keeps the read inside the string.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < folder.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (folder[++i] - 0xDC00);
        }
        if (c < 0x80) {
            narrow += char(c);
        } else if (c < 0x800) {
            // Lead byte first, then 6 bits per following byte: U+00E9 becomes C3 A9, and by the
            // same scheme U+1F600 becomes F0 9F 98 80 in the last branch.
            narrow += char(0xC0 | (c >> 6));
            narrow += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            narrow += char(0xE0 | (c >> 12));
            narrow += char(0x80 | ((c >> 6) & 0x3F));
            narrow += char(0x80 | (c & 0x3F));
        } else {
            narrow += char(0xF0 | (c >> 18));
            narrow += char(0x80 | ((c >> 12) & 0x3F));
            narrow += char(0x80 | ((c >> 6) & 0x3F));
            narrow += char(0x80 | (c & 0x3F));
        }
    }
    // The limit counts bytes after encoding, so a folder that fits the wide form can fail here:
    // 130 two-byte characters already make 260.
    if (narrow.size() >= MAX_PATH)
        return FALSE;
    // The extra byte copies the terminator that c_str() guarantees.
    std::memcpy(lpszPath, narrow.c_str(), narrow.size() + 1);
    return TRUE;
}

LONG RegOpenKeyExA(HKEY hKey, const char* lpSubKey, DWORD, REGSAM, HKEY* phkResult)
{
    std::string path;
    // A missing result pointer gives the same error as a bad root.
    if (!phkResult || !rootAndSubKey(hKey, lpSubKey, &path))
        return ERROR_INVALID_HANDLE;
    // Opening never creates a key; that is left to RegCreateKeyExA.
    if (!backend()->registry().keyExists(path))
        return ERROR_FILE_NOT_FOUND;
    *phkResult = openKeyHandle(path);
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY hKey, const char* lpSubKey, DWORD, char*, DWORD, REGSAM, void*,
                     HKEY* phkResult, DWORD* lpdwDisposition)
{
    std::string path;
    if (!phkResult || !rootAndSubKey(hKey, lpSubKey, &path))
        return ERROR_INVALID_HANDLE;
    Registry& registry = backend()->registry();
    // Must be read before the loop creates anything, as it decides the disposition reported at the
    // end.
    const bool existed = registry.keyExists(path);
    if (!existed) {
        // Missing parents are created on the way down.
        std::size_t end = 0;
        do {
            // For "Software\App\Main" the parts are "Software", "Software\App" and then the whole
            // path, when find returns npos and substr takes everything.
            end = path.find('\\', end + 1);
            const std::string part = path.substr(0, end);
            // Keys that exist are passed over. If a level cannot be created the call stops there,
            // and parents made so far remain.
            if (!part.empty() && !registry.keyExists(part) && !registry.createKey(part))
                return ERROR_ACCESS_DENIED;
        } while (end != std::string::npos);
    }
    // Written only once the key is there, so a failed call leaves the caller's disposition alone.
    if (lpdwDisposition)
        *lpdwDisposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    *phkResult = openKeyHandle(path);
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY hKey, const char* lpValueName, DWORD*, DWORD* lpType, BYTE* lpData,
                      DWORD* lpcbData)
{
    // Data without room for its size is refused before anything is looked up.
    if (lpData && !lpcbData)
        return ERROR_INVALID_PARAMETER;
    const std::string* path = keyPath(hKey);
    if (!path)
        return ERROR_INVALID_HANDLE;
    DWORD type = REG_NONE;
    std::string data;
    // A null value name is looked up as the empty name, as it is when setting and deleting.
    if (!backend()->registry().getValue(*path, lpValueName ? lpValueName : "", &type, &data))
        return ERROR_FILE_NOT_FOUND;
    // Set before the buffer is checked, so a caller learns the type even when the data does not
    // fit.
    if (lpType)
        *lpType = type;
    // Without a size pointer there is no data buffer either, so the call only tests for the value
    // and its type.
    if (!lpcbData)
        return ERROR_SUCCESS;
    const DWORD size = DWORD(data.size());
    // A null buffer asks for the size, so that the caller can allocate and call again.
    if (!lpData) {
        *lpcbData = size;
        return ERROR_SUCCESS;
    }
    // Nothing is copied in part. For 10 bytes of data and room for 4, the caller gets
    // ERROR_MORE_DATA and a size of 10.
    if (*lpcbData < size) {
        *lpcbData = size;
        return ERROR_MORE_DATA;
    }
    std::memcpy(lpData, data.data(), size);
    *lpcbData = size;
    return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY hKey, const char* lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                    DWORD cbData)
{
    const std::string* path = keyPath(hKey);
    // Null data is accepted only with a count of 0, which stores an empty value.
    if (!path || (!lpData && cbData))
        return ERROR_INVALID_HANDLE;
    // The string serves as a byte buffer: it takes exactly cbData bytes, zeros included, and a
    // text value keeps its terminator only if the caller counted it.
    const std::string data(reinterpret_cast<const char*>(lpData), lpData ? cbData : 0);
    if (!backend()->registry().setValue(*path, lpValueName ? lpValueName : "", dwType, data))
        return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

LONG RegDeleteValueA(HKEY hKey, const char* lpValueName)
{
    const std::string* path = keyPath(hKey);
    if (!path)
        return ERROR_INVALID_HANDLE;
    // Whatever makes the backend refuse, the caller sees ERROR_FILE_NOT_FOUND.
    return backend()->registry().deleteValue(*path, lpValueName ? lpValueName : "")
        ? ERROR_SUCCESS
        : ERROR_FILE_NOT_FOUND;
}

LONG RegDeleteKeyA(HKEY hKey, const char* lpSubKey)
{
    std::string path;
    // One test covers two failures, told apart by the return: a null subkey is a bad parameter,
    // otherwise the root was not open. An empty subkey is allowed and names the root key itself.
    if (!lpSubKey || !rootAndSubKey(hKey, lpSubKey, &path))
        return lpSubKey ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER;
    // An empty path stands for HKEY_CURRENT_USER as a whole, which must not be deleted.
    if (path.empty())
        return ERROR_ACCESS_DENIED;
    Registry& registry = backend()->registry();
    if (!registry.keyExists(path))
        return ERROR_FILE_NOT_FOUND;
    // A key with subkeys is refused, so a tree has to be deleted from its leaves upward.
    if (registry.hasSubKeys(path) || !registry.deleteKey(path))
        return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY hKey)
{
    const auto index = reinterpret_cast<std::uintptr_t>(hKey);
    auto& table = keyTable();
    // Closing a handle twice fails the second time, as long as no later open has taken over its
    // slot.
    if (index == 0 || index > table.size() || table[index - 1].empty())
        return ERROR_INVALID_HANDLE;
    // The slot is emptied rather than erased, since erasing would shift the keys behind it and
    // change what their handles mean. openKeyHandle fills it again.
    table[index - 1].clear();
    return ERROR_SUCCESS;
}

// Takes the time from the backend's clock, so code in this namespace follows that clock and not
// the system's. `t` may be null.
std::time_t time(std::time_t* t)
{
    const std::time_t now = backend()->clocks().now();
    if (t)
        *t = now;
    return now;
}

} // namespace win
