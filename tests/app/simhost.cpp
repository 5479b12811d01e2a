// SPDX-License-Identifier: MIT
// With app/main.cpp, wenlo-sim: wenlo as built for the product, plus the simulated desktop
// ("--desktop sim") with the real clock, for tests that run the whole program without an
// X server. Registered before main() runs, as the command line is checked against the
// desktops the factory knows.
#include "simdesktopchoice.h"

namespace {

const bool registered = [] {
    TestHarness::registerSimDesktop(TestHarness::SimClock::Real);
    return true;
}();

} // namespace
