// SPDX-License-Identifier: MIT
#include "platform/nodesktop.h"

namespace platform {

// Stands in as a desktop where none can be had: lookups find nothing, changes are refused and
// numbers read zero. The constructor hands the Backend base this same object for its services,
// with the shared noWindowHooks() in the hooks' place. The object keeps no state of its own, so
// calls may come in any order and a refused change leaves no trace.
NoDesktop::NoDesktop() : Backend({this, &noWindowHooks(), this, this, this, this, this}, false) {}

bool NoDesktop::isWindow(HWND) const
{
    return false;
}

bool NoDesktop::isUnicode(HWND) const
{
    return false;
}

bool NoDesktop::setWindowPos(HWND, HWND, int, int, int, int, UINT)
{
    return false;
}

bool NoDesktop::windowRect(HWND, RECT*) const
{
    // The rectangle is left unwritten, as are the other output arguments in this class, so a
    // caller must look at the result before reading them.
    return false;
}

LONG NoDesktop::exStyle(HWND) const
{
    return 0;
}

bool NoDesktop::setExStyle(HWND, LONG)
{
    return false;
}

int NoDesktop::systemMetric(int) const
{
    return 0;
}

bool NoDesktop::workArea(RECT*) const
{
    return false;
}

bool NoDesktop::dragFullWindows(bool*) const
{
    return false;
}

DWORD NoDesktop::tickCount() const
{
    // The counter stands still: the time between two readings is 0, however long the wait.
    return 0;
}

std::time_t NoDesktop::now() const
{
    // Zero rather than time()'s -1: a plug-in that stores the moment it did something
    // then stores a moment long past, which a later run on a real desktop gets over.
    return 0;
}

bool NoDesktop::cursorPos(POINT*) const
{
    return false;
}

bool NoDesktop::keyExists(const std::string&) const
{
    return false;
}

bool NoDesktop::createKey(const std::string&)
{
    return false;
}

bool NoDesktop::getValue(const std::string&, const std::string&, DWORD*, std::string*) const
{
    return false;
}

bool NoDesktop::setValue(const std::string&, const std::string&, DWORD, const std::string&)
{
    // Nothing is kept, so getValue() fails for the same name afterwards.
    return false;
}

bool NoDesktop::deleteValue(const std::string&, const std::string&)
{
    return false;
}

bool NoDesktop::hasSubKeys(const std::string&) const
{
    return false;
}

bool NoDesktop::deleteKey(const std::string&)
{
    return false;
}

bool NoDesktop::hasModule(const std::string&) const
{
    return false;
}

bool NoDesktop::hasEntry(const std::string&, const std::string&) const
{
    return false;
}

DesktopEffects NoDesktop::effects() const
{
    return {false, false, false, false};
}

std::string NoDesktop::idleSource() const
{
    return "none";
}

} // namespace platform
