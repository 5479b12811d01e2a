// SPDX-License-Identifier: MIT
// The simulated desktop as one the host can be told to run on (HostOptions "sim", and
// "--desktop sim" in the test build of wenlo): the product's factory does not know it.
// Needs wenlo_simdesktop, wenloplatform_qt and wenlocore.
#pragma once

#include "platform/qt/backendfactory.h"
#include "platform/sim/simdesktop.h"
#include "wenlocore/userfolders.h"

#include <ctime>

namespace TestHarness {

enum class SimClock {
    // The tick count and the clock stand until the test moves them.
    Still,
    // They follow the machine's own, as a user running the host expects.
    Real,
};

template<SimClock clock> std::unique_ptr<platform::Backend> createSimDesktop()
{
    auto sim = std::make_unique<platform::SimDesktop>();
    sim->setTime(std::time(nullptr));
    sim->setFollowsRealClock(clock == SimClock::Real);
    // The folder the X11 desktop reports as the application-data folder.
    sim->setAppDataFolder(Wenlo::userConfigFolder().toStdU16String());
    return sim;
}

// Makes "sim" a desktop the host can be told to run on.
inline void registerSimDesktop(SimClock clock = SimClock::Still)
{
    platform::registerDesktop({"sim",
                               clock == SimClock::Real ? &createSimDesktop<SimClock::Real>
                                                       : &createSimDesktop<SimClock::Still>,
                               nullptr});
}

// The simulated desktop a host runs on, or null.
template<class HostT> platform::SimDesktop* simDesktopOf(const HostT& host)
{
    return dynamic_cast<platform::SimDesktop*>(host.desktop());
}

} // namespace TestHarness
