// SPDX-License-Identifier: MIT
// The stand-in's meta-object lives here, once, in a library of its own.
#include "mainwindowstandin.h"
