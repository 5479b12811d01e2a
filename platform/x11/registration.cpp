// SPDX-License-Identifier: MIT
// Makes the X11 desktop known to the factory as "x11" when this library is loaded.
#include "x11backend.h"

#include "platform/qt/backendfactory.h"

namespace platform {

namespace {

std::unique_ptr<Backend> createX11()
{
    return X11Backend::create();
}

struct Registrar {
    Registrar() { registerDesktop({"x11", &createX11, &X11Backend::displayReachable}); }
} registrar;

} // namespace

} // namespace platform
