// SPDX-License-Identifier: MIT
#include "platform/sim/simdesktop.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <utility>

namespace platform {

namespace {

// Keeps a desktop in memory: windows with their stacking order, a registry, a clock, input state
// and module lists. The service calls work on the same members that the test-facing setters
// change, so a test can prepare a state and read back the effects. Window operations first look
// the handle up with window(), so a window must be added before it can be changed. The longest
// path is setWindowPos(), which logs the call, restacks, computes the rectangle, informs the
// follower and then messages the window's procedure. Registry keys and value names pass through
// one lower-casing step before they reach the maps.
std::string keyName(const std::string& key)
{
    // Registry paths and value names compare without case, as on Windows.
    std::string s = key;
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// The char16_t constructor has the library convert to the platform's native path encoding.
std::filesystem::path fromUtf16(const std::u16string& s)
{
    return std::filesystem::path(s);
}

} // namespace

// The object passes itself once for each of the seven services. Backend is the last base in the
// class, so the service bases are already constructed when it receives the pointers.
SimDesktop::SimDesktop() : Backend({this, this, this, this, this, this, this}) {}
SimDesktop::~SimDesktop() = default;

void SimDesktop::addWindow(HWND hwnd, const RECT& rect, bool visible)
{
    // A null handle must stay out of the map: HWND_TOP is null on Windows, and restack() would
    // otherwise take it for a window to be placed after.
    if (!hwnd)
        return;
    // Adding a known handle again replaces its rectangle and visibility and raises it, but keeps
    // its alpha, counters and histories.
    Window& w = m_windows[hwnd];
    w.rect = rect;
    w.visible = visible;
    m_order.erase(std::remove(m_order.begin(), m_order.end(), hwnd), m_order.end());
    restack(hwnd, HWND_TOP);
}

// Everything keyed by the handle goes together, so a handle used again starts without the old
// procedure, style or app bar. The log of SetWindowPos calls keeps its entries.
void SimDesktop::removeWindow(HWND hwnd)
{
    m_windows.erase(hwnd);
    m_order.erase(std::remove(m_order.begin(), m_order.end(), hwnd), m_order.end());
    procedures().forget(hwnd);
    m_styles.forget(hwnd);
    m_shell.forget(hwnd);
}

void SimDesktop::windowAdded(HWND hwnd, const RECT& rect, bool visible)
{
    addWindow(hwnd, rect, visible);
}

void SimDesktop::windowShown(HWND hwnd, bool visible)
{
    setVisible(hwnd, visible);
}

// Tells the caller whether there is news: an equal rectangle gives false. The change goes through
// setRect(), so it does not call onRectChanged and is not echoed to the toolkit that reported it.
bool SimDesktop::windowMoved(HWND hwnd, const RECT& rect)
{
    RECT old;
    if (windowRect(hwnd, &old) && EqualRect(&old, &rect))
        return false;
    setRect(hwnd, rect);
    return true;
}

void SimDesktop::windowRemoved(HWND hwnd)
{
    removeWindow(hwnd);
}

void SimDesktop::inputSeen(POINT (*cursor)())
{
    // The pointer is read at once, so the stored position belongs to the same moment as the input
    // tick.
    setCursorPos(cursor());
    setLastInputTick(tickCount());
}

void SimDesktop::setWindowFollower(WindowFollower follow)
{
    // There is a single slot: a follower set here replaces any handler in onRectChanged, and a
    // null one empties it.
    onRectChanged = std::move(follow);
}

// The pointer stays good while other windows come and go, because std::map does not move its
// elements; it ends when this window is removed.
SimDesktop::Window* SimDesktop::window(HWND hwnd)
{
    auto it = m_windows.find(hwnd);
    return it == m_windows.end() ? nullptr : &it->second;
}

const SimDesktop::Window* SimDesktop::window(HWND hwnd) const
{
    auto it = m_windows.find(hwnd);
    return it == m_windows.end() ? nullptr : &it->second;
}

void SimDesktop::setUnicode(HWND hwnd, bool unicode)
{
    if (Window* w = window(hwnd))
        w->unicode = unicode;
}

void SimDesktop::setVisible(HWND hwnd, bool visible)
{
    if (Window* w = window(hwnd))
        w->visible = visible;
}

// Neither logs, nor calls the follower, nor sends a message; setWindowPos() does all three.
void SimDesktop::setRect(HWND hwnd, const RECT& rect)
{
    if (Window* w = window(hwnd))
        w->rect = rect;
}

std::vector<HWND> SimDesktop::stacking() const
{
    return m_order;
}

std::vector<SimDesktop::PosCall> SimDesktop::posCalls(HWND hwnd) const
{
    if (!hwnd)
        return m_posCalls;
    std::vector<PosCall> calls;
    for (const PosCall& c : m_posCalls) {
        if (c.hwnd == hwnd)
            calls.push_back(c);
    }
    return calls;
}

// Clears only what was recorded. Rectangles, bands and current alpha values stay, and the shell's
// call log has its own clearCalls().
void SimDesktop::clearLog()
{
    m_posCalls.clear();
    for (auto& [hwnd, w] : m_windows) {
        w.alphaHistory.clear();
        w.styleHistory.clear();
        w.redraws = 0;
        w.updates = 0;
    }
}

bool SimDesktop::isWindow(HWND hwnd) const
{
    return m_windows.count(hwnd) != 0;
}

bool SimDesktop::isUnicode(HWND hwnd) const
{
    const Window* w = window(hwnd);
    return w && w->unicode;
}

bool SimDesktop::isTopmost(HWND hwnd) const
{
    const Window* w = window(hwnd);
    return w && w->band == Band::Topmost;
}

// Settles the band first and the place within m_order second. Each window stands in m_order once,
// with the bands running from topmost down to bottom.
void SimDesktop::restack(HWND hwnd, HWND insertAfter)
{
    Window* w = window(hwnd);
    if (!w)
        return;
    // A window cannot be placed after itself: it is taken out of m_order before the search for its
    // neighbour. Treated as no neighbour, such a call returns below without a change.
    const Window* after = insertAfter == hwnd ? nullptr : window(insertAfter);
    if (insertAfter == HWND_TOPMOST)
        w->band = Band::Topmost;
    else if (insertAfter == HWND_NOTOPMOST)
        w->band = Band::Normal;
    else if (insertAfter == HWND_BOTTOM)
        w->band = Band::Bottom;
    else if (after)
        // Below another window is in that window's band.
        w->band = after->band;
    else if (insertAfter == HWND_TOP && w->band == Band::Bottom)
        w->band = Band::Normal; // raised again from the bottom
    else if (insertAfter != HWND_TOP)
        return; // a handle that is no window of this desktop
    // Done only after the return above, so a rejected call leaves the order as it was.
    m_order.erase(std::remove(m_order.begin(), m_order.end(), hwnd), m_order.end());
    // A window goes to the top of its band, a bottom window to the very bottom, and one
    // placed after another window right below it.
    auto pos = m_order.begin();
    if (after) {
        pos = std::find(m_order.begin(), m_order.end(), insertAfter);
        if (pos != m_order.end())
            ++pos;
    } else if (w->band == Band::Bottom) {
        pos = m_order.end();
    } else {
        // Relies on the enumerators of Band rising from Bottom to Topmost. With the order T
        // (topmost), A, B (both normal), raising B steps over T and stops at A, which gives T, B,
        // A.
        while (pos != m_order.end() && window(*pos)->band > w->band)
            ++pos;
    }
    m_order.insert(pos, hwnd);
}

bool SimDesktop::setWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    Window* w = window(hwnd);
    if (!w)
        return false;
    // Logged before any comparison, so calls that change nothing appear too; calls for unknown
    // windows do not.
    m_posCalls.push_back({hwnd, insertAfter, x, y, cx, cy, flags});
    // Order and band are kept from before the restacking, to find out below whether it had any
    // effect.
    const std::vector<HWND> order = m_order;
    const Band band = w->band;
    if (!(flags & SWP_NOZORDER))
        restack(hwnd, insertAfter);
    RECT r = w->rect;
    // The move comes before the resize because the new right and bottom are counted from the moved
    // corner. From {10, 10, 110, 60}, a call with 50, 20, 200, 80 gives {50, 20, 150, 70} and then
    // {50, 20, 250, 100}.
    if (!(flags & SWP_NOMOVE)) {
        const LONG width = r.right - r.left;
        const LONG height = r.bottom - r.top;
        r = {x, y, x + width, y + height};
    }
    if (!(flags & SWP_NOSIZE)) {
        r.right = r.left + cx;
        r.bottom = r.top + cy;
    }
    // Like Windows, the flags the window is told of say what did not change.
    UINT told = flags;
    if (r.left == w->rect.left && r.top == w->rect.top)
        told |= SWP_NOMOVE;
    if (r.right - r.left == w->rect.right - w->rect.left
        && r.bottom - r.top == w->rect.bottom - w->rect.top)
        told |= SWP_NOSIZE;
    // The band is compared as well, since it can change while the order does not, as when the only
    // window becomes topmost.
    if (order == m_order && band == w->band)
        told |= SWP_NOZORDER;
    const bool changed = !EqualRect(&r, &w->rect);
    // Stored before anyone is told, so a follower or procedure that asks for the rectangle gets
    // the new one. The window pointer is not used after this, so those calls may even remove the
    // window.
    w->rect = r;
    if (changed && onRectChanged)
        onRectChanged(hwnd, r);
    // A call that changed nothing tells the window nothing.
    constexpr UINT nothing = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER;
    // SWP_FRAMECHANGED gets the message sent even if position, size and order all stayed the same.
    if ((told & nothing) != nothing || (told & SWP_FRAMECHANGED))
        sendPosChanged(hwnd, insertAfter, r, told);
    return true;
}

// Builds the message on the stack, so a procedure must copy what it wants to keep beyond the call.
// The width and height come from the final rectangle, not from the caller's arguments.
void SimDesktop::sendPosChanged(HWND hwnd, HWND insertAfter, const RECT& rect, UINT flags)
{
    WINDOWPOS pos;
    pos.hwnd = hwnd;
    pos.hwndInsertAfter = insertAfter;
    pos.x = rect.left;
    pos.y = rect.top;
    pos.cx = rect.right - rect.left;
    pos.cy = rect.bottom - rect.top;
    pos.flags = flags;
    procedures().send(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
}

bool SimDesktop::windowRect(HWND hwnd, RECT* rect) const
{
    const Window* w = window(hwnd);
    if (!w)
        return false;
    *rect = w->rect;
    return true;
}

bool SimDesktop::setExStyle(HWND hwnd, LONG style)
{
    Window* w = window(hwnd);
    if (!w)
        return false;
    w->styleHistory.push_back(style);
    // Dropping the layered style also drops the constant alpha: layeredAlpha() then fails until a
    // new one is set, even if the style comes back first.
    if (!(style & WS_EX_LAYERED))
        w->alphaSet = false;
    m_styles.set(hwnd, style);
    return true;
}

LONG SimDesktop::exStyle(HWND hwnd) const
{
    // The style word lives in m_styles rather than in Window, which is why removeWindow() has to
    // forget it separately.
    return m_styles.get(hwnd);
}

bool SimDesktop::setLayeredAlpha(HWND hwnd, BYTE alpha, DWORD flags)
{
    Window* w = window(hwnd);
    // Like Windows: only a layered window takes a constant alpha.
    if (!w || !(exStyle(hwnd) & WS_EX_LAYERED) || !(flags & LWA_ALPHA))
        return false;
    w->alphaSet = true;
    w->alpha = alpha;
    w->alphaHistory.push_back(alpha);
    return true;
}

bool SimDesktop::layeredAlpha(HWND hwnd, BYTE* alpha, DWORD* flags) const
{
    const Window* w = window(hwnd);
    // The alpha field starts at 255, so the flag is what tells a value that was set from the
    // default.
    if (!w || !w->alphaSet)
        return false;
    *alpha = w->alpha;
    *flags = LWA_ALPHA;
    return true;
}

bool SimDesktop::redraw(HWND hwnd, UINT)
{
    Window* w = window(hwnd);
    if (!w)
        return false;
    // Nothing is painted; the call is only counted, and the flags are ignored.
    ++w->redraws;
    return true;
}

bool SimDesktop::updateWindow(HWND hwnd)
{
    Window* w = window(hwnd);
    if (!w)
        return false;
    ++w->updates;
    return true;
}

void SimDesktop::setSystemMetric(int index, int value)
{
    m_metrics[index] = value;
}

void SimDesktop::setWorkArea(const RECT& rect)
{
    m_workArea = rect;
    m_workAreaSet = true;
}

int SimDesktop::systemMetric(int index) const
{
    // Values set by a test win over the built-in ones, even if set to zero.
    auto it = m_metrics.find(index);
    if (it != m_metrics.end())
        return it->second;
    switch (index) {
    case SM_CXSCREEN:
        return 1280;
    case SM_CYSCREEN:
        return 800;
    case SM_CXBORDER:
        return 1;
    case SM_CXDOUBLECLK:
        return 4;
    default:
        return 0;
    }
}

// Worked out anew on each call, so a changed screen metric or app bar shows at once. The reserved
// strips also come off a work area that was set explicitly.
bool SimDesktop::workArea(RECT* rect) const
{
    if (m_workAreaSet)
        *rect = m_workArea;
    else
        *rect = {0, 0, systemMetric(SM_CXSCREEN), systemMetric(SM_CYSCREEN)};
    m_shell.shrinkWorkArea(rect);
    return true;
}

void SimDesktop::setFollowsRealClock(bool on)
{
    // Must be set before the last input is taken below, since tickCount() picks its counter by
    // this flag.
    m_realClock = on;
    // The simulated counter's last input would be any time on the machine's counter,
    // even a time to come, which reads as 49 days without input.
    if (on)
        m_lastInput = SimDesktop::tickCount();
}

DWORD SimDesktop::tickCount() const
{
    if (!m_realClock)
        return m_tick;
    using namespace std::chrono;
    // The cast keeps the low 32 bits, so the count wraps after about 49.7 days, and intervals need
    // unsigned subtraction.
    return DWORD(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::time_t SimDesktop::now() const
{
    return m_realClock ? std::time(nullptr) : m_time;
}

void SimDesktop::advance(DWORD ms)
{
    m_tick += ms; // wraps like the real counter
    // Milliseconds short of a full second are carried over to the next call. Two steps of 700 add
    // nothing at first, then one second with 400 left over.
    m_subSecond += ms;
    m_time += m_subSecond / 1000;
    m_subSecond %= 1000;
}

bool SimDesktop::cursorPos(POINT* point) const
{
    *point = m_cursor;
    return true;
}

bool SimDesktop::lastInputTick(DWORD* tick) const
{
    // Both switches make the query fail, but only the unavailable one also hides the entry point
    // in hasEntry().
    if (!m_lastInputAvailable || m_lastInputFailing)
        return false;
    *tick = m_lastInput;
    return true;
}

void SimDesktop::setModuleAvailable(const std::string& module, bool on)
{
    // Stored under the canonical name, the same form the lookups use, so both must go through
    // canonicalModuleName().
    m_modules[canonicalModuleName(module)] = on;
}

void SimDesktop::setEntryAvailable(const std::string& module, const std::string& entry, bool on)
{
    m_entries[canonicalModuleName(module) + "!" + entry] = on;
}

bool SimDesktop::hasModule(const std::string& module) const
{
    auto it = m_modules.find(canonicalModuleName(module));
    if (it != m_modules.end())
        return it->second;
    return Modules::hasModule(module);
}

bool SimDesktop::hasEntry(const std::string& module, const std::string& entry) const
{
    // Checked first, so an entry switched on with setEntryAvailable() cannot bring the query back
    // while last input is unavailable.
    if (entry == "GetLastInputInfo" && !m_lastInputAvailable)
        return false;
    auto it = m_entries.find(canonicalModuleName(module) + "!" + entry);
    // An override for the entry decides alone, without a look at whether its module was switched
    // off.
    if (it != m_entries.end())
        return it->second;
    return Modules::hasEntry(module, entry);
}

std::string SimDesktop::idleSource() const
{
    // A query that is present but failing still counts as the source here, because only the entry
    // point is checked.
    return hasEntry("user32", "GetLastInputInfo") ? "the desktop's last-input time"
                                                  : "pointer movement only";
}

bool SimDesktop::appDataFolder(std::u16string* folder, bool create)
{
    if (m_appData.empty())
        return false;
    if (create) {
        std::error_code ec;
        std::filesystem::create_directories(fromUtf16(m_appData), ec);
        // The error code decides, not the return value: create_directories() also returns false
        // when the folder already exists.
        if (ec)
            return false;
    }
    *folder = m_appData;
    return true;
}

void SimDesktop::setRegistryValue(const std::string& key, const std::string& name, DWORD type,
                                  const std::string& data)
{
    // For preparing a test: creates the key if needed and ignores the writable switch, whereas
    // setValue() demands both a writable registry and an existing key.
    m_registry[keyName(key)][keyName(name)] = {type, data};
}

bool SimDesktop::keyExists(const std::string& key) const
{
    return m_registry.count(keyName(key)) != 0;
}

bool SimDesktop::createKey(const std::string& key)
{
    if (!m_registryWritable)
        return false;
    // The index operator alone creates an empty key, and leaves the values of an existing one
    // untouched. Parent keys are not added.
    m_registry[keyName(key)];
    return true;
}

// On failure neither output is written, so the caller's earlier contents remain.
bool SimDesktop::getValue(const std::string& key, const std::string& name, DWORD* type,
                          std::string* data) const
{
    auto k = m_registry.find(keyName(key));
    if (k == m_registry.end())
        return false;
    auto v = k->second.find(keyName(name));
    if (v == k->second.end())
        return false;
    *type = v->second.type;
    *data = v->second.data;
    return true;
}

bool SimDesktop::setValue(const std::string& key, const std::string& name, DWORD type,
                          const std::string& data)
{
    auto k = m_registry.find(keyName(key));
    // A missing key is not created on the way; createKey() has to come first.
    if (!m_registryWritable || k == m_registry.end())
        return false;
    k->second[keyName(name)] = {type, data};
    return true;
}

bool SimDesktop::deleteValue(const std::string& key, const std::string& name)
{
    auto k = m_registry.find(keyName(key));
    if (!m_registryWritable || k == m_registry.end())
        return false;
    // False also when the key exists but holds no such value.
    return k->second.erase(keyName(name)) != 0;
}

bool SimDesktop::hasSubKeys(const std::string& key) const
{
    const std::string prefix = keyName(key) + "\\";
    auto it = m_registry.lower_bound(prefix);
    return it != m_registry.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

bool SimDesktop::deleteKey(const std::string& key)
{
    // Only a key without subkeys can go, so a tree has to be deleted from its leaves upward. The
    // key's values go with it.
    if (!m_registryWritable || hasSubKeys(key))
        return false;
    return m_registry.erase(keyName(key)) != 0;
}

} // namespace platform
