// SPDX-License-Identifier: MIT
#include "platform/qt/backendfactory.h"

#include "platform/qt/toolkitbackend.h"
#include "platform/sim/simdesktop.h"
#ifdef WENLO_WITH_X11
#include "x11backend.h"
#endif

#include <ctime>

namespace win {

// Names are matched exactly, so any other spelling ends as NotBuilt with a null result.
std::unique_ptr<Backend> createBackend(const std::string& name, const BackendOptions& options,
                                       BackendFailure* failure)
{
    BackendFailure why = BackendFailure::None;
    std::unique_ptr<Backend> made;
    if (name == "x11") {
#ifdef WENLO_WITH_X11
        made = X11Backend::create();
        if (!made)
            why = BackendFailure::Unreachable;
#else
        // The name is known, but its class was not compiled in.
        why = BackendFailure::NotBuilt;
#endif
    } else if (name == "sim") {
        // Set up through the concrete type, since afterwards only the Backend interface is left of
        // it.
        auto sim = std::make_unique<SimDesktop>();
        sim->setTime(std::time(nullptr));
        sim->setFollowsRealClock(options.followsRealClock);
        sim->setAppDataFolder(options.appDataFolder);
        made = std::move(sim);
    } else if (name == "toolkit") {
        made = std::make_unique<ToolkitBackend>();
    } else {
        why = BackendFailure::NotBuilt;
    }
    // Written on success too, as None, so a caller need not initialise it and a reused variable
    // keeps no old reason.
    if (failure)
        *failure = why;
    return made;
}

bool xServerReachable(const char* display)
{
#ifdef WENLO_WITH_X11
    return X11Backend::displayReachable(display);
#else
    (void)display;
    return false;
#endif
}

} // namespace win
