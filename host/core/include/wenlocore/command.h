// SPDX-License-Identifier: MIT
// A menu command: the host's record for one entry of one of its menus.
#pragma once

#include "wenlocore/export.h"

namespace Wenlo {

enum : unsigned {
    CmdFlagDisabled = 0x1,
    CmdFlagHidden = 0x2,
    CmdFlagChecked = 0x4,
    CmdFlagAskState = 0x8,
};

// Host command ids are fixed numbers below the range registerType() hands out.
enum : unsigned {
    CmdHostSettings = 0x20010,
    CmdHostQuit = 0x20011,
    CmdHostStatus = 0x20012,
    CmdHostNewContainer = 0x20013,
    CmdHostAbout = 0x20014,
    CmdHostCheckUpdates = 0x20015,
};

struct WENLOCORE_EXPORT Command {
    Command();

    unsigned id;
    const char* text;
    // Fields of the host's own that the plug-ins leave alone.
    const char* icon;
    const char* iconChecked;
    const char* accel;
    unsigned toolbarId;
    unsigned toolbarPosition;
    unsigned menuId;
    unsigned menuPosition;
    unsigned popupId;
    unsigned flags;
    void* param;
};

// An id that no other command has.
WENLOCORE_EXPORT unsigned registerType();

} // namespace Wenlo
