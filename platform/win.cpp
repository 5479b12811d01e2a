#include "platform/backend.h"
#include "platform/sim/simdesktop.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace win {

namespace {

Backend* g_backend = nullptr;

Backend* defaultBackend()
{
    static SimDesktop desktop;
    return &desktop;
}

// Module handles are small indices into this table of canonical names; handle 0 is null.
std::vector<std::string>& moduleTable()
{
    static std::vector<std::string> table;
    return table;
}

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

const std::string* moduleName(HMODULE h)
{
    const auto index = reinterpret_cast<std::uintptr_t>(h);
    auto& table = moduleTable();
    if (index == 0 || index > table.size())
        return nullptr;
    return &table[index - 1];
}

struct EntryPoint {
    const char* module;
    const char* name;
    FARPROC address;
};

const EntryPoint kEntryPoints[] = {
    {"user32", "SetLayeredWindowAttributes",
     reinterpret_cast<FARPROC>(&SetLayeredWindowAttributes)},
    {"user32", "GetLastInputInfo", reinterpret_cast<FARPROC>(&GetLastInputInfo)},
    {"shell32", "SHGetSpecialFolderPathW", reinterpret_cast<FARPROC>(&SHGetSpecialFolderPathW)},
    {"shell32", "SHGetSpecialFolderPathA", reinterpret_cast<FARPROC>(&SHGetSpecialFolderPathA)},
};

// Open registry keys: handle value = index + 1 into this table of key paths.
std::vector<std::string>& keyTable()
{
    static std::vector<std::string> table;
    return table;
}

const std::string* keyPath(HKEY h)
{
    const auto index = reinterpret_cast<std::uintptr_t>(h);
    auto& table = keyTable();
    if (index == 0 || index > table.size() || table[index - 1].empty())
        return nullptr;
    return &table[index - 1];
}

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

bool rootAndSubKey(HKEY root, const char* subKey, std::string* path)
{
    if (root != HKEY_CURRENT_USER || !subKey)
        return false;
    *path = subKey;
    return true;
}

} // namespace

Backend* backend()
{
    return g_backend ? g_backend : defaultBackend();
}

void setBackend(Backend* b)
{
    g_backend = b;
}

std::string canonicalModuleName(const std::string& name)
{
    std::string s = name;
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (s.size() > 4 && s.compare(s.size() - 4, 4, ".dll") == 0)
        s.resize(s.size() - 4);
    return s;
}

BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags)
{
    return backend()->setWindowPos(hWnd, hWndInsertAfter, X, Y, cx, cy, uFlags) ? TRUE : FALSE;
}

BOOL IsWindowUnicode(HWND hWnd)
{
    return backend()->isWindow(hWnd) && backend()->isUnicode(hWnd) ? TRUE : FALSE;
}

static LONG getWindowLong(HWND hWnd, int nIndex)
{
    Backend* b = backend();
    if (!b->isWindow(hWnd))
        return 0;
    switch (nIndex) {
    case GWL_EXSTYLE:
        return b->exStyle(hWnd);
    case GWL_WNDPROC:
        return reinterpret_cast<LONG>(b->windowProc(hWnd));
    default:
        return 0;
    }
}

static LONG setWindowLong(HWND hWnd, int nIndex, LONG value)
{
    Backend* b = backend();
    if (!b->isWindow(hWnd))
        return 0;
    switch (nIndex) {
    case GWL_EXSTYLE: {
        const LONG old = b->exStyle(hWnd);
        return b->setExStyle(hWnd, value) ? old : 0;
    }
    case GWL_WNDPROC:
        return reinterpret_cast<LONG>(b->setWindowProc(hWnd, reinterpret_cast<WNDPROC>(value)));
    default:
        return 0;
    }
}

LONG GetWindowLongW(HWND hWnd, int nIndex)
{
    return getWindowLong(hWnd, nIndex);
}
LONG GetWindowLongA(HWND hWnd, int nIndex)
{
    return getWindowLong(hWnd, nIndex);
}
LONG SetWindowLongW(HWND hWnd, int nIndex, LONG v)
{
    return setWindowLong(hWnd, nIndex, v);
}
LONG SetWindowLongA(HWND hWnd, int nIndex, LONG v)
{
    return setWindowLong(hWnd, nIndex, v);
}

BOOL GetWindowRect(HWND hWnd, RECT* lpRect)
{
    if (!lpRect)
        return FALSE;
    return backend()->windowRect(hWnd, lpRect) ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hWnd)
{
    return backend()->updateWindow(hWnd) ? TRUE : FALSE;
}

BOOL RedrawWindow(HWND hWnd, const RECT*, HRGN, UINT flags)
{
    return backend()->redraw(hWnd, flags) ? TRUE : FALSE;
}

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF, BYTE bAlpha, DWORD dwFlags)
{
    return backend()->setLayeredAlpha(hwnd, bAlpha, dwFlags) ? TRUE : FALSE;
}

LRESULT CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    if (!lpPrevWndFunc)
        return 0;
    return lpPrevWndFunc(hWnd, Msg, wParam, lParam);
}

LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    return backend()->defaultProc(hWnd, Msg, wParam, lParam);
}

UINT RegisterWindowMessageA(const char* lpString)
{
    if (!lpString || !*lpString)
        return 0;
    return backend()->registerMessage(lpString);
}

DWORD GetMessagePos()
{
    return backend()->messagePos();
}

int GetSystemMetrics(int nIndex)
{
    return backend()->systemMetric(nIndex);
}

BOOL SystemParametersInfoA(UINT uiAction, UINT, void* pvParam, UINT)
{
    if (!pvParam)
        return FALSE;
    switch (uiAction) {
    case SPI_GETWORKAREA:
        return backend()->workArea(static_cast<RECT*>(pvParam)) ? TRUE : FALSE;
    case SPI_GETDRAGFULLWINDOWS:
        *static_cast<BOOL*>(pvParam) = backend()->dragFullWindows() ? TRUE : FALSE;
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL GetCursorPos(POINT* lpPoint)
{
    if (!lpPoint)
        return FALSE;
    return backend()->cursorPos(lpPoint) ? TRUE : FALSE;
}

BOOL GetLastInputInfo(LASTINPUTINFO* plii)
{
    if (!plii || plii->cbSize != sizeof(UINT) + sizeof(DWORD))
        return FALSE;
    DWORD tick = 0;
    if (!backend()->lastInputTick(&tick))
        return FALSE;
    plii->dwTime = tick;
    return TRUE;
}

DWORD GetTickCount()
{
    return backend()->tickCount();
}

HMODULE LoadLibraryA(const char* lpLibFileName)
{
    if (!lpLibFileName)
        return nullptr;
    const std::string name = canonicalModuleName(lpLibFileName);
    if (!backend()->hasModule(name))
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
    const std::string* module = moduleName(hModule);
    if (!module || !lpProcName || !backend()->hasModule(*module))
        return nullptr;
    for (const EntryPoint& e : kEntryPoints) {
        if (*module == e.module && std::strcmp(lpProcName, e.name) == 0)
            return backend()->hasEntry(*module, lpProcName) ? e.address : nullptr;
    }
    return nullptr;
}

UINT_PTR SHAppBarMessage(DWORD dwMessage, APPBARDATA* pData)
{
    if (!pData)
        return 0;
    return backend()->appBarMessage(dwMessage, pData);
}

BOOL SHGetSpecialFolderPathW(HWND, WCHAR* lpszPath, int csidl, BOOL fCreate)
{
    if (!lpszPath || csidl != CSIDL_APPDATA)
        return FALSE;
    std::u16string folder;
    if (!backend()->appDataFolder(&folder, fCreate != FALSE) || folder.size() >= MAX_PATH)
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
    if (!backend()->appDataFolder(&folder, fCreate != FALSE))
        return FALSE;
    // The narrow form carries the folder in UTF-8, the local 8-bit encoding here.
    std::string narrow;
    for (std::size_t i = 0; i < folder.size(); ++i) {
        char32_t c = folder[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < folder.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (folder[++i] - 0xDC00);
        }
        if (c < 0x80) {
            narrow += char(c);
        } else if (c < 0x800) {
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
    if (narrow.size() >= MAX_PATH)
        return FALSE;
    std::memcpy(lpszPath, narrow.c_str(), narrow.size() + 1);
    return TRUE;
}

LONG RegOpenKeyExA(HKEY hKey, const char* lpSubKey, DWORD, REGSAM, HKEY* phkResult)
{
    std::string path;
    if (!phkResult || !rootAndSubKey(hKey, lpSubKey, &path))
        return ERROR_INVALID_HANDLE;
    if (!backend()->regKeyExists(path))
        return ERROR_FILE_NOT_FOUND;
    *phkResult = openKeyHandle(path);
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY hKey, const char* lpSubKey, DWORD, const char*, DWORD, REGSAM, void*,
                     HKEY* phkResult, DWORD* lpdwDisposition)
{
    std::string path;
    if (!phkResult || !rootAndSubKey(hKey, lpSubKey, &path))
        return ERROR_INVALID_HANDLE;
    const bool existed = backend()->regKeyExists(path);
    if (!existed && !backend()->regCreateKey(path))
        return ERROR_ACCESS_DENIED;
    if (lpdwDisposition)
        *lpdwDisposition = existed ? 2 : 1; // REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY
    *phkResult = openKeyHandle(path);
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY hKey, const char* lpValueName, DWORD*, DWORD* lpType, BYTE* lpData,
                      DWORD* lpcbData)
{
    const std::string* path = keyPath(hKey);
    if (!path)
        return ERROR_INVALID_HANDLE;
    DWORD type = REG_NONE;
    std::string data;
    if (!backend()->regGetValue(*path, lpValueName ? lpValueName : "", &type, &data))
        return ERROR_FILE_NOT_FOUND;
    if (lpType)
        *lpType = type;
    if (!lpcbData)
        return lpData ? ERROR_INVALID_HANDLE : ERROR_SUCCESS;
    const DWORD size = DWORD(data.size());
    if (!lpData) {
        *lpcbData = size;
        return ERROR_SUCCESS;
    }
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
    if (!path || (!lpData && cbData))
        return ERROR_INVALID_HANDLE;
    const std::string data(reinterpret_cast<const char*>(lpData), lpData ? cbData : 0);
    if (!backend()->regSetValue(*path, lpValueName ? lpValueName : "", dwType, data))
        return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

LONG RegDeleteValueA(HKEY hKey, const char* lpValueName)
{
    const std::string* path = keyPath(hKey);
    if (!path)
        return ERROR_INVALID_HANDLE;
    return backend()->regDeleteValue(*path, lpValueName ? lpValueName : "") ? ERROR_SUCCESS
                                                                            : ERROR_FILE_NOT_FOUND;
}

LONG RegCloseKey(HKEY hKey)
{
    const auto index = reinterpret_cast<std::uintptr_t>(hKey);
    auto& table = keyTable();
    if (index == 0 || index > table.size() || table[index - 1].empty())
        return ERROR_INVALID_HANDLE;
    table[index - 1].clear();
    return ERROR_SUCCESS;
}

std::time_t time(std::time_t* t)
{
    const std::time_t now = backend()->now();
    if (t)
        *t = now;
    return now;
}

} // namespace win
