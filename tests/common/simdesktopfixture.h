// SPDX-License-Identifier: MIT
// A simulated desktop made the process's backend for as long as the fixture lives, so
// that every win:: call of the code under test reaches it. Sim is the desktop class: a
// test's own subclass of platform::SimDesktop where it watches or changes what the desktop does.
#pragma once

#include "platform/sim/simdesktop.h"
#include "platform/win.h"

namespace TestHarness {

template<class Sim = platform::SimDesktop> class ActiveDesktop {
public:
    ActiveDesktop() { platform::setBackend(&sim); }
    ~ActiveDesktop() { platform::setBackend(nullptr); }
    ActiveDesktop(const ActiveDesktop&) = delete;
    ActiveDesktop& operator=(const ActiveDesktop&) = delete;

    Sim sim;
};

} // namespace TestHarness
