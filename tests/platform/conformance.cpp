// SPDX-License-Identifier: MIT
// Every Windows operation the plug-ins rely on, one line of observed result per row
// ("name<TAB>result"). Built on Linux it runs against the simulated desktop; built with
// mingw-w64 it runs against user32, shell32 and advapi32 themselves. compare.py sets the
// two outputs side by side.
//
// The operations go through namespace win only. What the plug-ins never do themselves
// (making windows, sending a message, reading the stacking order, waiting) is the small
// Desktop layer below, once per side.
#if defined(_WIN32)
// SHGetSpecialFolderPath is called directly here, not looked up as the plug-ins do.
#include <windows.h>

#include <shlobj.h>
#endif
#include "platform/win.h"

#if !defined(_WIN32)
#include "platform/sim/simdesktop.h"

#include <time.h>
#include <unistd.h>

#include <filesystem>
#endif

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace win;

namespace {

// Each subclass adds its own amount to the 7, so the answer shows which procedures ran: 107
// through subclassW, 1107 through subclassA on top of it.
constexpr UINT ProbeMessage = 0x8001; // WM_APP + 1: answered 7 by the base procedure

// One shell notification: the window it came to and its wParam, which carries the ABN_ code.
struct Received {
    HWND hwnd;
    WPARAM code;
};

// What the windows' procedures saw.
int g_posChanged = 0;
// False when the message came with a zero lParam; g_pos then keeps its earlier contents and says
// nothing about the change.
bool g_posHasRecord = false;
WINDOWPOS g_pos;
// Zero until messages() has registered the name. appBar() hands this number to the shell, so
// messages() has to run before appBars().
UINT g_notifyMessage = 0;
std::vector<Received> g_notified;

// Base procedure of the probe windows. It records position changes and shell notifications in the
// globals above, which the test functions reset before an action and read after it.
LRESULT CALLBACK baseProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_WINDOWPOSCHANGED) {
        ++g_posChanged;
        g_posHasRecord = lParam != 0;
        if (lParam)
            g_pos = *reinterpret_cast<const WINDOWPOS*>(lParam);
        // Returning here keeps DefWindowProcW from deriving WM_MOVE and WM_SIZE from this message.
        return 0;
    }
    if (msg == ProbeMessage)
        return 7;
    // The first test matters while no message is registered: a number of 0 would otherwise match
    // WM_NULL.
    if (g_notifyMessage && msg == g_notifyMessage) {
        g_notified.push_back({hwnd, wParam});
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// What SetWindowLongPtr returned when each subclass was installed. The A form may return a handle
// that stands for a procedure instead of its address, so these values go through CallWindowProc
// and are not called directly.
LONG_PTR g_prevW = 0;
LONG_PTR g_prevA = 0;

LRESULT CALLBACK subclassW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    const LRESULT r
        = CallWindowProcW(reinterpret_cast<WNDPROC>(g_prevW), hwnd, msg, wParam, lParam);
    // The probe alone is changed; other results pass through as they came, so the window keeps
    // behaving normally while subclassed.
    return msg == ProbeMessage ? r + 100 : r;
}

// Sits above subclassW in the chain. With both installed the probe runs 7, then 7 + 100 = 107,
// then 107 + 1000 = 1107.
LRESULT CALLBACK subclassA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    const LRESULT r
        = CallWindowProcA(reinterpret_cast<WNDPROC>(g_prevA), hwnd, msg, wParam, lParam);
    return msg == ProbeMessage ? r + 1000 : r;
}

#if defined(_WIN32)

class Desktop {
public:
    Desktop()
    {
        // Registering through the W form makes these Unicode windows, which the procedure rows
        // depend on.
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"WenloProbe";
        RegisterClassW(&wc);
    }

    HWND makeWindow(const RECT& r)
    {
        // WS_POPUP without a border style has no frame, so the window rectangle is exactly `r`:
        // {10, 10, 110, 110} gives a window of 100 by 100 at 10,10.
        HWND h = CreateWindowExW(0, L"WenloProbe", L"", WS_POPUP, int(r.left), int(r.top),
                                 int(r.right - r.left), int(r.bottom - r.top), nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        // Shows the window without activating it, so making a window does not take the focus from
        // the one in use.
        ShowWindow(h, SW_SHOWNOACTIVATE);
        return h;
    }
    void destroyWindow(HWND h) { DestroyWindow(h); }
    LRESULT deliver(HWND h, UINT msg) { return SendMessageW(h, msg, 0, 0); }
    // Whether `a` stands above `b` in the stacking order.
    bool above(HWND a, HWND b) const
    {
        // GW_HWNDNEXT steps downwards, so meeting `b` on the way from `a` proves `a` is higher.
        // Reaching the end means `b` is above or gone.
        for (HWND h = GetWindow(a, GW_HWNDNEXT); h; h = GetWindow(h, GW_HWNDNEXT)) {
            if (h == b)
                return true;
        }
        return false;
    }
    // The shell's notifications come as messages to this thread: dispatches them for
    // `ms` milliseconds, or until `done` says what was waited for has come.
    template<typename Done> void pump(Done done, DWORD ms = 300)
    {
        const DWORD start = GetTickCount();
        // The unsigned subtraction stays right when the tick count wraps to zero. `done` is asked
        // first, so nothing is dispatched when the awaited message is already there.
        while (!done() && GetTickCount() - start < ms) {
            MSG m;
            // Empties the queue before `done` is asked again, so messages behind the awaited one
            // are handled in the same pass.
            while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&m);
                DispatchMessageW(&m);
            }
            Sleep(10);
        }
    }
    void pump()
    {
        // The condition is never met, so the full 300 ms pass. Callers use this to let late
        // notifications in before they clear g_notified.
        pump([] { return false; });
    }
    void sleepMs(DWORD ms) { Sleep(ms); }
};

#else

class Desktop {
public:
    Desktop()
    {
        // As a freshly started Windows session: a running clock, a user who just moved
        // the mouse, an application-data folder.
        m_sim.setFollowsRealClock(true);
        m_sim.setLastInputTick(m_sim.tickCount());
        const std::string folder
            = (std::filesystem::current_path() / "conformance-home" / "AppData").string();
        m_sim.setAppDataFolder(std::u16string(folder.begin(), folder.end()));
        platform::setBackend(&m_sim);
    }
    // Runs before m_sim is destroyed, so the platform layer is not left with a pointer to a dead
    // backend.
    ~Desktop() { platform::setBackend(nullptr); }

    HWND makeWindow(const RECT& r)
    {
        // Handles are numbered upwards from 0x5001 and not reused, so a destroyed window's handle
        // cannot come back as another window.
        const HWND h = hwndFromId(m_next++);
        m_sim.addWindow(h, r);
        return h;
    }
    void destroyWindow(HWND h) { m_sim.removeWindow(h); }
    LRESULT deliver(HWND h, UINT msg) { return m_sim.procedures().send(h, msg, 0, 0); }
    bool above(HWND a, HWND b) const
    {
        const std::vector<HWND> order = m_sim.stacking();
        bool seen = false;
        // The list is read as topmost first. Whichever window turns up first decides: `a` sets
        // `seen`, and `b` then returns it. A missing `b` gives false, as on the Windows side.
        for (HWND h : order) {
            if (h == a)
                seen = true;
            else if (h == b)
                return seen;
        }
        return false;
    }
    // The simulated shell notifies at once, from inside the call.
    template<typename Done> void pump(Done, DWORD = 0) {}
    void pump() {}
    void sleepMs(DWORD ms)
    {
        // Splits milliseconds into seconds and nanoseconds, since tv_nsec must stay below one
        // second: 60 becomes 0 s and 60,000,000 ns, 1500 becomes 1 s and 500,000,000 ns.
        const timespec t{time_t(ms / 1000), long(ms % 1000) * 1000000L};
        nanosleep(&t, nullptr);
    }

private:
    platform::SimDesktop m_sim;
    std::uintptr_t m_next = 0x5001;
};

#endif

// Rows record what happened and judge nothing, so an unexpected result still prints and the run
// goes on. The name is the key to a row and should stay unique and the same on both sides.
void row(const char* name, const std::string& value)
{
    std::printf("%s\t%s\n", name, value.c_str());
}

std::string yesNo(bool b)
{
    return b ? "yes" : "no";
}

std::string boolText(BOOL b)
{
    return b ? "TRUE" : "FALSE";
}

// long long holds both negative LONG coordinates and the full DWORD range, so neither changes sign
// in the output.
std::string num(long long v)
{
    return std::to_string(v);
}

std::string rectText(const RECT& r)
{
    return num(r.left) + "," + num(r.top) + "," + num(r.right) + "," + num(r.bottom);
}

// Names come out in table order joined by "|", for example "TOPMOST|TOOLWINDOW". "0" means none of
// these four bits is set; other bits may still be.
std::string styleText(LONG style)
{
    // Only the bits the plug-ins use or Windows reports for the topmost band.
    const struct {
        LONG bit;
        const char* name;
    } bits[] = {{WS_EX_TOPMOST, "TOPMOST"},
                {WS_EX_TOOLWINDOW, "TOOLWINDOW"},
                {WS_EX_APPWINDOW, "APPWINDOW"},
                {WS_EX_LAYERED, "LAYERED"}};
    std::string s;
    for (const auto& b : bits) {
        if (style & b.bit)
            s += (s.empty() ? "" : "|") + std::string(b.name);
    }
    return s.empty() ? "0" : s;
}

// Names the SWP_ flags that tell which parts of a WINDOWPOS to ignore. Other flags, such as
// SWP_NOACTIVATE, are left out of the row.
std::string posFlags(UINT flags)
{
    std::string s;
    if (flags & SWP_NOMOVE)
        s += "NOMOVE ";
    if (flags & SWP_NOSIZE)
        s += "NOSIZE ";
    if (flags & SWP_NOZORDER)
        s += "NOZORDER ";
    // Each name brings a trailing space; the last one is cut off here.
    if (!s.empty())
        s.pop_back();
    return s.empty() ? "-" : s;
}

// The procedure is put in after the window exists and is shown, so messages from its creation do
// not reach baseProc or its counters.
HWND makeProbeWindow(Desktop& d, const RECT& r)
{
    const HWND h = d.makeWindow(r);
    SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&baseProc));
    return h;
}

void messages()
{
    const UINT id = RegisterWindowMessageA("WenloProbeNotify");
    // Windows hands out registered messages from the range 0xC000 to 0xFFFF, above the WM_APP
    // range that ProbeMessage comes from.
    row("message.register", yesNo(id >= 0xC000 && id <= 0xFFFF));
    row("message.same-name", yesNo(RegisterWindowMessageA("WenloProbeNotify") == id));
    row("message.other-case", yesNo(RegisterWindowMessageA("WENLOPROBENOTIFY") == id));
    row("message.other-name", yesNo(RegisterWindowMessageA("WenloProbeOther") != id));
    row("message.empty-name", num(RegisterWindowMessageA("")));
    // From here on baseProc recognises the message and appBar() passes it on as the callback.
    g_notifyMessage = id;
}

void metrics()
{
    row("metrics.screen",
        num(GetSystemMetrics(SM_CXSCREEN)) + "x" + num(GetSystemMetrics(SM_CYSCREEN)));
    row("metrics.border", num(GetSystemMetrics(SM_CXBORDER)));
    row("metrics.double-click-width", num(GetSystemMetrics(SM_CXDOUBLECLK)));
    RECT area{};
    const BOOL ok = SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    row("metrics.work-area", boolText(ok) + " " + rectText(area));
    // Only the call's success is printed; the setting itself belongs to the user's machine.
    BOOL full = FALSE;
    row("metrics.drag-full-windows-query",
        boolText(SystemParametersInfoA(SPI_GETDRAGFULLWINDOWS, 0, &full, 0)));
}

void timeAndInput(Desktop& d)
{
    const DWORD t0 = GetTickCount();
    d.sleepMs(60);
    const DWORD t1 = GetTickCount();
    // The lower limit is below the 60 ms slept because the tick count moves in coarse steps. The
    // upper one catches a clock that jumps or runs in another unit.
    row("time.tick-advances", yesNo(t1 - t0 >= 40 && t1 - t0 < 10000));
    LASTINPUTINFO lii{};
    lii.cbSize = sizeof(lii);
    const BOOL ok = GetLastInputInfo(&lii);
    // Checks that the last input is not in the future, wrap included. With a tick count of 1000,
    // an input at 900 gives 100 and passes; one at 1100 wraps to 4294967196 and fails.
    row("input.last-input",
        boolText(ok) + " " + yesNo(ok && GetTickCount() - lii.dwTime < 0x80000000u));
    LASTINPUTINFO bad{};
    // The caller states the record's size in cbSize; zero shows how a wrong size is answered.
    bad.cbSize = 0;
    row("input.last-input-size-zero", boolText(GetLastInputInfo(&bad)));
    POINT p{-1, -1};
    row("input.cursor-pos", boolText(GetCursorPos(&p)));
}

void modules()
{
    const HMODULE user32 = GetModuleHandleA("user32");
    row("module.user32-loaded", yesNo(user32 != nullptr));
    row("module.set-layered-window-attributes",
        yesNo(GetProcAddress(user32, "SetLayeredWindowAttributes") != nullptr));
    row("module.get-last-input-info", yesNo(GetProcAddress(user32, "GetLastInputInfo") != nullptr));
    // A row about something missing prints "no" when the lookup rightly finds nothing, here and
    // for the library at the end.
    row("module.missing-entry", yesNo(GetProcAddress(user32, "WenloNoSuchEntry") != nullptr));
    const HMODULE shell = LoadLibraryA("Shell32.dll");
    row("module.shell32", yesNo(shell != nullptr));
    row("module.special-folder-w",
        yesNo(GetProcAddress(shell, "SHGetSpecialFolderPathW") != nullptr));
    row("module.special-folder-a",
        yesNo(GetProcAddress(shell, "SHGetSpecialFolderPathA") != nullptr));
    row("module.missing-library", yesNo(LoadLibraryA("wenlo-no-such-library.dll") != nullptr));
}

void specialFolder()
{
    // Zeroed and one longer than MAX_PATH, so the scan below finds a terminator even when the call
    // writes nothing; n is then 0.
    WCHAR wide[MAX_PATH + 1] = {};
    const BOOL ok = SHGetSpecialFolderPathW(nullptr, wide, CSIDL_APPDATA, TRUE);
    std::size_t n = 0;
    while (wide[n])
        ++n;
    const bool trailing = n > 0 && (wide[n - 1] == '\\' || wide[n - 1] == '/');
    row("folder.app-data",
        boolText(ok) + " " + yesNo(n > 0) + " trailing separator " + yesNo(trailing));
    char narrow[MAX_PATH + 1] = {};
    const BOOL okA = SHGetSpecialFolderPathA(nullptr, narrow, CSIDL_APPDATA, TRUE);
    // Equal lengths are required first. The cast below keeps bytes from 0x80 up from turning
    // negative: 0xE9 must compare as 233, not -23.
    bool same = std::strlen(narrow) == n;
    for (std::size_t i = 0; same && i < n; ++i)
        same = (unsigned char)narrow[i] == wide[i];
    row("folder.app-data-narrow", boolText(okA) + " same as wide " + yesNo(same));
}

void registry()
{
    const char* base = "Software\\WenloProbe";
    // Clears what an interrupted run may have left, so the create below really starts from
    // nothing. Children go first because RegDeleteKey refuses a key that has subkeys. Failures are
    // ignored, as the keys are normally absent.
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\WenloProbe\\Parent\\Child");
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\WenloProbe\\Parent");
    RegDeleteKeyA(HKEY_CURRENT_USER, base);

    HKEY child = nullptr;
    DWORD disposition = 0;
    // Asks for three levels at once. The disposition is 1 for a new key and 2 for one that
    // existed, which the create-existing row below shows.
    LONG rc
        = RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\WenloProbe\\Parent\\Child", 0, nullptr,
                          REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &child, &disposition);
    row("registry.create-nested", num(rc) + " disposition " + num(disposition));
    HKEY k = nullptr;
    rc = RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\WenloProbe\\Parent", 0, KEY_READ, &k);
    row("registry.parent-created", num(rc));
    // Kept apart because `k` is reused by the opens that follow. This handle serves the relative
    // open and the delete, and is closed near the end.
    HKEY parent = k;
    rc = RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\wenloprobe\\PARENT\\child", 0, KEY_READ, &k);
    row("registry.open-other-case", num(rc));
    if (rc == ERROR_SUCCESS)
        RegCloseKey(k);
    rc = RegOpenKeyExA(parent, "Child", 0, KEY_READ, &k);
    row("registry.open-relative", num(rc));
    if (rc == ERROR_SUCCESS)
        RegCloseKey(k);
    rc = RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\WenloProbe\\Missing", 0, KEY_READ, &k);
    row("registry.open-missing", num(rc));
    HKEY again = nullptr;
    rc = RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\WenloProbe\\Parent\\Child", 0, nullptr,
                         REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &again, &disposition);
    row("registry.create-existing", num(rc) + " disposition " + num(disposition));
    if (rc == ERROR_SUCCESS)
        RegCloseKey(again);

    const char text[] = "C:\\x";
    // The size counts the terminator: "C:\x" is four characters, so 5 bytes are stored.
    rc = RegSetValueExA(child, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                        sizeof(text));
    row("registry.set-text", num(rc));
    DWORD type = 0;
    DWORD size = 0;
    // With no data buffer the call reports the type and the number of bytes needed.
    rc = RegQueryValueExA(child, "Path", nullptr, &type, nullptr, &size);
    row("registry.query-size", num(rc) + " type " + num(type) + " size " + num(size));
    // Two bytes cannot hold the five stored, so this shows the error code and the size written
    // back.
    BYTE small[2] = {};
    size = sizeof(small);
    rc = RegQueryValueExA(child, "Path", nullptr, nullptr, small, &size);
    row("registry.query-small-buffer", num(rc) + " size " + num(size));
    char data[16] = {};
    // The size is both input and output. It is set to the buffer's capacity again before each
    // read, or the previous result would limit the next one.
    size = sizeof(data);
    rc = RegQueryValueExA(child, "Path", nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    row("registry.query-data", num(rc) + " size " + num(size) + " " + data);
    rc = RegQueryValueExA(child, "Path", nullptr, nullptr, reinterpret_cast<BYTE*>(data), nullptr);
    row("registry.query-data-without-size", num(rc));
    size = sizeof(data);
    rc = RegQueryValueExA(child, "PATH", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
    row("registry.query-other-case", num(rc));
    size = sizeof(data);
    rc = RegQueryValueExA(child, "Missing", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
    row("registry.query-missing", num(rc));
    const DWORD number = 0x12345678;
    rc = RegSetValueExA(child, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                        sizeof(number));
    DWORD read = 0;
    size = sizeof(read);
    // Kept apart from `rc` so that the row shows the result of the write and of the read.
    const LONG rq
        = RegQueryValueExA(child, "Number", nullptr, &type, reinterpret_cast<BYTE*>(&read), &size);
    row("registry.number",
        num(rc) + " " + num(rq) + " type " + num(type) + " " + yesNo(read == number));
    rc = RegDeleteValueA(child, "Path");
    // Deleted again on purpose, to record the code for a value that is no longer there.
    const LONG twice = RegDeleteValueA(child, "Path");
    row("registry.delete-value", num(rc) + " then " + num(twice));
    row("registry.close", num(RegCloseKey(child)));

    rc = RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\WenloProbe\\Parent");
    row("registry.delete-key-with-subkeys", num(rc));
    rc = RegDeleteKeyA(parent, "Child");
    // After a successful delete the row shows the code of trying to open the key again, so 2 (not
    // found) proves it is gone. A failed delete shows its own code negated, for example -5, so the
    // two cannot be confused.
    rc = rc == ERROR_SUCCESS ? RegOpenKeyExA(parent, "Child", 0, KEY_READ, &k) : -rc;
    row("registry.delete-key", num(rc));
    // Closed before the key is deleted, because Windows keeps a deleted key until its last handle
    // is closed.
    RegCloseKey(parent);
    rc = RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\WenloProbe\\Parent");
    const LONG root = RegDeleteKeyA(HKEY_CURRENT_USER, base);
    row("registry.delete-emptied", num(rc) + " " + num(root));
    row("registry.delete-missing",
        num(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\WenloProbe\\Gone")));
}

// The steps build on each other: each starts from the order the one before left behind, so
// inserting or moving one changes the rows after it.
void stacking(Desktop& d)
{
    const HWND a = makeProbeWindow(d, {10, 10, 110, 110});
    const HWND b = makeProbeWindow(d, {20, 20, 120, 120});
    const HWND c = makeProbeWindow(d, {30, 30, 130, 130});
    // Limits each call to the stacking order; the zero coordinates and sizes passed with it are
    // ignored.
    constexpr UINT only = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    row("zorder.new-window-on-top", yesNo(d.above(c, b) && d.above(b, a)));

    SetWindowPos(a, HWND_TOPMOST, 0, 0, 0, 0, only);
    row("zorder.topmost", yesNo(d.above(a, c)));
    row("zorder.topmost-style", styleText(GetWindowLongW(a, GWL_EXSTYLE)));
    // HWND_TOP means the top of the ordinary windows, so `c` should rise over `b` yet stay under
    // the topmost `a`.
    SetWindowPos(c, HWND_TOP, 0, 0, 0, 0, only);
    row("zorder.top-stays-below-topmost", yesNo(d.above(a, c)));
    SetWindowPos(a, HWND_NOTOPMOST, 0, 0, 0, 0, only);
    row("zorder.not-topmost-style", styleText(GetWindowLongW(a, GWL_EXSTYLE)));

    SetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0, only);
    row("zorder.bottom", yesNo(d.above(a, c) && d.above(b, c)));
    // From a, b, c this should give c, a, b.
    SetWindowPos(c, HWND_TOP, 0, 0, 0, 0, only);
    row("zorder.top-after-bottom", yesNo(d.above(c, a) && d.above(c, b)));

    // Order now c, a, b (or c, b, a): put b right below c.
    SetWindowPos(b, c, 0, 0, 0, 0, only);
    // The second argument names the window to go below. The previous call put `b` under `c`, and
    // this puts `a` under `b`: c, b, a.
    SetWindowPos(a, b, 0, 0, 0, 0, only);
    row("zorder.insert-after", yesNo(d.above(c, b) && d.above(b, a)));
    // Moves a window down below a lower one: c, b, a becomes b, a, c.
    SetWindowPos(c, a, 0, 0, 0, 0, only);
    row("zorder.insert-after-lower", yesNo(d.above(b, a) && d.above(a, c)));

    const LONG style = GetWindowLongW(b, GWL_EXSTYLE);
    // Tries to make the window topmost through its style bits alone. The row shows whether the bit
    // is kept and where the window stands.
    SetWindowLongW(b, GWL_EXSTYLE, style | WS_EX_TOPMOST);
    row("zorder.set-window-long-topmost",
        styleText(GetWindowLongW(b, GWL_EXSTYLE)) + " above " + yesNo(!d.above(a, b)));
    // SWP_NOZORDER makes the call ignore HWND_TOPMOST, so the style should stay as the previous
    // row showed it.
    SetWindowPos(b, HWND_TOPMOST, 0, 0, 0, 0, only | SWP_NOZORDER);
    row("zorder.no-zorder-flag", styleText(GetWindowLongW(b, GWL_EXSTYLE)));
    SetWindowPos(b, HWND_TOPMOST, 0, 0, 0, 0, only);
    SetWindowPos(b, HWND_BOTTOM, 0, 0, 0, 0, only);
    // `c` was the lowest of the three, so `c` standing above `b` is enough to show that `b` went
    // below both.
    row("zorder.topmost-to-bottom",
        styleText(GetWindowLongW(b, GWL_EXSTYLE)) + " lowest " + yesNo(d.above(c, b)));
    for (HWND h : {a, b, c})
        d.destroyWindow(h);
}

void styles(Desktop& d)
{
    const HWND h = makeProbeWindow(d, {40, 40, 140, 140});
    const LONG initial = GetWindowLongW(h, GWL_EXSTYLE);
    row("style.initial", styleText(initial));
    LONG prev = SetWindowLongW(h, GWL_EXSTYLE, initial | WS_EX_TOOLWINDOW);
    // Written through the W form and read through the A form; the next row does the reverse, as
    // both must reach the same style.
    row("style.set-w", styleText(prev) + " -> " + styleText(GetWindowLongA(h, GWL_EXSTYLE)));
    prev = SetWindowLongA(h, GWL_EXSTYLE, (initial & ~WS_EX_TOOLWINDOW) | WS_EX_APPWINDOW);
    row("style.set-a", styleText(prev) + " -> " + styleText(GetWindowLongW(h, GWL_EXSTYLE)));
    // Reads a pointer-sized value through the 32-bit call, which cannot hold a full address in a
    // 64-bit build.
    row("style.short-window-procedure", num(GetWindowLongW(h, GWLP_WNDPROC)));

    // Has to come before the style is added, as it records the answer for a window that is not
    // layered.
    row("layered.not-layered", boolText(SetLayeredWindowAttributes(h, 0, 128, LWA_ALPHA)));
    SetWindowLongW(h, GWL_EXSTYLE, GetWindowLongW(h, GWL_EXSTYLE) | WS_EX_LAYERED);
    BYTE alpha = 0;
    DWORD flags = 0;
    COLORREF key = 0;
    // The window is layered now but no alpha has been set, which is a separate case from the
    // read-back below.
    row("layered.before-alpha", boolText(GetLayeredWindowAttributes(h, &key, &alpha, &flags)));
    row("layered.set-alpha", boolText(SetLayeredWindowAttributes(h, 0, 128, LWA_ALPHA)));
    // Called in its own statement because the row also prints `alpha` and `flags`, which must be
    // filled in first.
    const BOOL got = GetLayeredWindowAttributes(h, &key, &alpha, &flags);
    row("layered.read-back", boolText(got) + " alpha " + num(alpha) + " flags " + num(flags));
    SetWindowLongW(h, GWL_EXSTYLE, GetWindowLongW(h, GWL_EXSTYLE) & ~WS_EX_LAYERED);
    row("layered.style-removed", boolText(GetLayeredWindowAttributes(h, &key, &alpha, &flags)));
    // Adds the style back without setting an alpha, to show whether the old one survives its
    // removal.
    SetWindowLongW(h, GWL_EXSTYLE, GetWindowLongW(h, GWL_EXSTYLE) | WS_EX_LAYERED);
    row("layered.style-again", boolText(GetLayeredWindowAttributes(h, &key, &alpha, &flags)));
    d.destroyWindow(h);
}

// Builds the chain baseProc, subclassW, subclassA and takes it down in reverse. The probe should
// answer 7, 107, 1107, 107 and 7 in turn.
void subclassing(Desktop& d)
{
    const HWND h = makeProbeWindow(d, {50, 50, 150, 150});
    const auto subW = reinterpret_cast<LONG_PTR>(&subclassW);
    const auto subA = reinterpret_cast<LONG_PTR>(&subclassA);
    row("procedure.unicode-window", boolText(IsWindowUnicode(h)));
    row("procedure.base", num(d.deliver(h, ProbeMessage)));

    g_prevW = SetWindowLongPtrW(h, GWLP_WNDPROC, subW);
    row("procedure.subclass-w",
        yesNo(g_prevW == reinterpret_cast<LONG_PTR>(&baseProc)) + " "
            + num(d.deliver(h, ProbeMessage)) + " unicode " + boolText(IsWindowUnicode(h)));
    row("procedure.read-w-form", yesNo(GetWindowLongPtrW(h, GWLP_WNDPROC) == subW));
    // The A form may return a handle instead of the address when the procedure was set through the
    // W form, so this can differ from the row before.
    row("procedure.read-a-form", yesNo(GetWindowLongPtrA(h, GWLP_WNDPROC) == subW));

    g_prevA = SetWindowLongPtrA(h, GWLP_WNDPROC, subA);
    row("procedure.subclass-a",
        yesNo(g_prevA == subW) + " " + num(d.deliver(h, ProbeMessage)) + " unicode "
            + boolText(IsWindowUnicode(h)));
    row("procedure.a-read-a-form", yesNo(GetWindowLongPtrA(h, GWLP_WNDPROC) == subA));
    row("procedure.a-read-w-form", yesNo(GetWindowLongPtrW(h, GWLP_WNDPROC) == subA));

    // Passes back exactly what the A form returned, handle or address. The restored-read-w row
    // then checks that subclassW itself is in place again.
    const LONG_PTR mine = SetWindowLongPtrA(h, GWLP_WNDPROC, g_prevA);
    row("procedure.restore-a",
        yesNo(mine == subA) + " " + num(d.deliver(h, ProbeMessage)) + " unicode "
            + boolText(IsWindowUnicode(h)));
    row("procedure.restored-read-w", yesNo(GetWindowLongPtrW(h, GWLP_WNDPROC) == subW));
    SetWindowLongPtrW(h, GWLP_WNDPROC, g_prevW);
    row("procedure.restore-w",
        num(d.deliver(h, ProbeMessage)) + " unicode " + boolText(IsWindowUnicode(h)));
    d.destroyWindow(h);
}

// Each change starts from the rectangle the one before left: 200x100 moves to 50,60, grows to
// 300x150 and moves to 70,60, ending as 70,60,370,210.
void positions(Desktop& d)
{
    const HWND h = makeProbeWindow(d, {100, 100, 300, 200});
    const HWND other = makeProbeWindow(d, {0, 0, 50, 50});
    auto change = [&](const char* name, HWND after, int x, int y, int cx, int cy, UINT flags) {
        // Cleared before each call, so a change that sends no message prints "sent 0" and does not
        // show the previous record.
        g_posChanged = 0;
        g_posHasRecord = false;
        g_pos = WINDOWPOS{};
        SetWindowPos(h, after, x, y, cx, cy, flags | SWP_NOACTIVATE);
        RECT r{};
        GetWindowRect(h, &r);
        std::string s = "sent " + num(g_posChanged);
        if (g_posChanged) {
            s += g_posHasRecord ? " record" : " no record";
            s += " same window " + yesNo(g_pos.hwnd == h);
            s += " " + num(g_pos.x) + "," + num(g_pos.y) + " " + num(g_pos.cx) + "x" + num(g_pos.cy)
                + " " + posFlags(g_pos.flags);
        }
        row(name, s + " rect " + rectText(r));
    };
    change("position.move", nullptr, 50, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    change("position.size", nullptr, 0, 0, 300, 150, SWP_NOMOVE | SWP_NOZORDER);
    change("position.move-same-size", nullptr, 70, 60, 300, 150, SWP_NOZORDER);
    // Repeats the call before it exactly, to show whether a change that alters nothing is still
    // announced.
    change("position.nothing-changes", nullptr, 70, 60, 300, 150, SWP_NOZORDER);
    change("position.stacking-only", HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    d.destroyWindow(other);
    d.destroyWindow(h);
}

// Fills an APPBARDATA and sends it to the shell. `rc` goes in and comes back, since query and set
// may adjust the rectangle. `size` changes only the size that is declared; the record itself stays
// whole.
UINT_PTR appBar(DWORD message, HWND h, UINT edge = ABE_LEFT, RECT* rc = nullptr, LPARAM lParam = 0,
                DWORD size = sizeof(APPBARDATA))
{
    APPBARDATA abd{};
    abd.cbSize = size;
    abd.hWnd = h;
    abd.uCallbackMessage = g_notifyMessage;
    abd.uEdge = edge;
    abd.rc = rc ? *rc : RECT{};
    abd.lParam = lParam;
    const UINT_PTR r = SHAppBarMessage(message, &abd);
    if (rc)
        *rc = abd.rc;
    return r;
}

// Waits until window `h` has received `code`. On Windows it returns soon after arrival and a
// missing notification costs the full five seconds; on the simulated side the entry is already in
// g_notified.
std::string notified(Desktop& d, HWND h, WPARAM code)
{
    auto arrived = [&] {
        for (const Received& r : g_notified) {
            if (r.hwnd == h && r.code == code)
                return true;
        }
        return false;
    };
    // A busy machine may take a while to pass the shell's message on.
    d.pump(arrived, 5000);
    const bool seen = arrived();
    // Drops everything recorded so far, so a later check cannot be met by an old notification.
    g_notified.clear();
    return seen ? "notified" : "not notified";
}

std::string workAreaLeft()
{
    RECT area{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    return "work area left " + num(area.left);
}

void appBars(Desktop& d)
{
    const int height = GetSystemMetrics(SM_CYSCREEN);
    const HWND p = makeProbeWindow(d, {0, 0, 100, height});
    const HWND q = makeProbeWindow(d, {200, 0, 300, height});
    const HWND none = makeProbeWindow(d, {400, 0, 500, 100});
    d.pump();
    g_notified.clear();

    row("appbar.new", num(appBar(ABM_NEW, p)));
    row("appbar.new-again", num(appBar(ABM_NEW, p)));
    row("appbar.new-record-too-small",
        num(appBar(ABM_NEW, q, ABE_LEFT, nullptr, 0, sizeof(APPBARDATA) - 12)));
    // `q` has to be registered as well, because the shell notifies registered app bars and the
    // rows below watch for that.
    row("appbar.new-second", num(appBar(ABM_NEW, q)));
    d.pump();
    g_notified.clear();

    RECT r{0, 0, 100, height};
    // Called before the row is put together, because the call rewrites `r` and the row prints it.
    const UINT_PTR query = appBar(ABM_QUERYPOS, p, ABE_LEFT, &r);
    row("appbar.query-free-edge", num(query) + " " + rectText(r));
    // Set afresh because the query may have changed the rectangle.
    r = {0, 0, 100, height};
    const UINT_PTR set = appBar(ABM_SETPOS, p, ABE_LEFT, &r);
    row("appbar.set-position", num(set) + " " + rectText(r));
    row("appbar.set-position-notifies-others", notified(d, q, ABN_POSCHANGED));
    row("appbar.set-position-work-area", workAreaLeft());
    r = {0, 0, 100, height};
    appBar(ABM_QUERYPOS, q, ABE_LEFT, &r);
    // `p` holds the strip from 0 to 100, so on an otherwise free edge a left of 100 means that `q`
    // was moved past it.
    row("appbar.query-taken-edge", "left " + num(r.left));

    row("appbar.auto-hide-set", num(appBar(ABM_SETAUTOHIDEBAR, p, ABE_LEFT, nullptr, TRUE)));
    row("appbar.auto-hide-get",
        yesNo(reinterpret_cast<HWND>(appBar(ABM_GETAUTOHIDEBAR, p, ABE_LEFT)) == p));
    // `p` already holds the auto-hide place on this edge, so this records the answer to a second
    // claim.
    row("appbar.auto-hide-taken", num(appBar(ABM_SETAUTOHIDEBAR, q, ABE_LEFT, nullptr, TRUE)));
    // Released in its own statement: the row also asks who holds the edge, and the order of calls
    // within one expression is not fixed.
    const UINT_PTR released = appBar(ABM_SETAUTOHIDEBAR, p, ABE_LEFT, nullptr, FALSE);
    row("appbar.auto-hide-release",
        num(released) + " then none " + yesNo(appBar(ABM_GETAUTOHIDEBAR, p, ABE_LEFT) == 0));
    // Lets in and discards what the steps above caused, so the notification checked below can come
    // only from the removal.
    d.pump();
    g_notified.clear();

    row("appbar.remove", num(appBar(ABM_REMOVE, p)));
    row("appbar.remove-notifies-others", notified(d, q, ABN_POSCHANGED));
    row("appbar.remove-work-area", workAreaLeft());
    row("appbar.remove-again", num(appBar(ABM_REMOVE, p)));
    row("appbar.remove-no-app-bar", num(appBar(ABM_REMOVE, none)));
    row("appbar.remove-second", num(appBar(ABM_REMOVE, q)));
    // `p` and `q` have been removed as app bars by now, so the shell holds no registration for the
    // windows destroyed here.
    for (HWND h : {p, q, none})
        d.destroyWindow(h);
}

} // namespace

int main()
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Made before the first operation: on the simulated side its constructor installs the backend
    // that the calls reach.
    Desktop desktop;
    messages();
    metrics();
    timeAndInput(desktop);
    modules();
    specialFolder();
    registry();
    stacking(desktop);
    styles(desktop);
    subclassing(desktop);
    positions(desktop);
    appBars(desktop);
    return 0;
}
