// SPDX-License-Identifier: MIT
// The simulated desktop with the bridge that puts the toolkit's windows on it: a widget's
// handle is a window of the simulated desktop, and moves on either side reach the other.
// Needs wenloplatform_qt.
#pragma once

#include "simdesktopfixture.h"

#include "platform/qt/windowbridge.h"

#include <QWidget>

namespace TestHarness {

template<class Sim = platform::SimDesktop> class BridgedDesktop : public ActiveDesktop<Sim> {
public:
    // The bridge goes before the desktop stops being the backend.
    ~BridgedDesktop() = default;

    // Puts a window on the desktop now rather than when it is first shown.
    win::HWND track(QWidget* w)
    {
        bridge.track(w);
        return platform::WindowBridge::handle(w);
    }

    platform::WindowBridge bridge{&this->sim};
};

} // namespace TestHarness
