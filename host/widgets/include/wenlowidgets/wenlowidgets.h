// SPDX-License-Identifier: MIT
#pragma once

#include "wenlowidgets/balloonmsg.h"
#include "wenlowidgets/editfile.h"
#include "wenlowidgets/linklabel.h"
#include "wenlowidgets/pictpreview.h"
#include "wenlowidgets/picturelimits.h"
