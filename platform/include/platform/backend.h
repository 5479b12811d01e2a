// SPDX-License-Identifier: MIT
// One desktop behind the win:: functions: the set of its services (services.h). Each
// entry point reaches the one service it needs. One implementation class may stand behind
// several services where they share state; a desktop may also share a service with
// others (the per-user registry of the real desktops). The desktops: the X11 desktop and
// the toolkit's own windows (wenloplatform_qt, wenloplatform_x11), NoDesktop where there
// is none, and the simulated desktop the tests link (wenlo_simdesktop).
#pragma once

#include "platform/services.h"

#include <memory>
#include <string>

namespace platform {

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
    // What a desktop is made of; none may be null. A desktop that needs nothing of its
    // own for hooks, modules or clocks takes noWindowHooks(), standardModules() and
    // systemClocks().
    struct Services {
        Windows* windows = nullptr;
        WindowHooks* hooks = nullptr;
        Shell* shell = nullptr;
        Input* input = nullptr;
        Registry* registry = nullptr;
        Modules* modules = nullptr;
        Clocks* clocks = nullptr;
    };

    virtual ~Backend();
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;

    virtual const char* name() const = 0;
    // What this desktop can show, asked again each time (a window manager can be replaced
    // while the program runs). The base has everything its modules offer.
    virtual DesktopEffects effects() const;
    // Whether the connection to the display server is gone for good (the server ended):
    // nothing shown can be reached any more. The base has no such connection.
    virtual bool displayLost() const;

    Windows& windows() const { return *m_services.windows; }
    WindowProcedures& procedures() { return m_procedures; }
    WindowHooks& hooks() const { return *m_services.hooks; }
    Shell& shell() const { return *m_services.shell; }
    Input& input() const { return *m_services.input; }
    Registry& registry() const { return *m_services.registry; }
    Modules& modules() const { return *m_services.modules; }
    Clocks& clocks() const { return *m_services.clocks; }

    // A window of the toolkit is gone: its procedure is forgotten, and the desktop hears.
    void windowGone(HWND hwnd);

protected:
    // The services must outlive the backend's use of them: a desktop that is its own
    // services (or owns them) passes them here and keeps them until it is destroyed.
    // `windowMessages` false: a desktop without window messages (WindowProcedures).
    explicit Backend(const Services& services, bool windowMessages = true);

private:
    Services m_services;
    WindowProcedures m_procedures;
};

// The hooks that hear nothing, the modules Windows has and the machine's clocks.
WENLO_PLATFORM_EXPORT WindowHooks& noWindowHooks();
WENLO_PLATFORM_EXPORT Modules& standardModules();
WENLO_PLATFORM_EXPORT Clocks& systemClocks();

// The active backend. Until one is set, a NoDesktop, on which every call fails; the
// first call that reaches it says so once on stderr.
WENLO_PLATFORM_EXPORT Backend* backend();
// Makes `b` the active backend (not owned); null goes back to the NoDesktop.
WENLO_PLATFORM_EXPORT void setBackend(Backend* b);

} // namespace platform
