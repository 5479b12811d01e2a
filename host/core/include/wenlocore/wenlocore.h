// SPDX-License-Identifier: MIT
#pragma once

#include "wenlocore/command.h"
#include "wenlocore/contacts.h"
#include "wenlocore/event.h"
#include "wenlocore/host.h"
#include "wenlocore/options.h"
#include "wenlocore/paint.h"
#include "wenlocore/plugin.h"
#include "wenlocore/userfolders.h"
#include "wenlocore/settings.h"
