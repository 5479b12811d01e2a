// SPDX-License-Identifier: MIT
#include "platform/qt/notice.h"

#include <cstdio>

namespace platform {

namespace {

// Passes each text to the one handler set for the process, or to stderr while that is null.
NoticeHandler g_handler = nullptr;

} // namespace

void setNoticeHandler(NoticeHandler handler)
{
    g_handler = handler;
}

void notice(const QString& text)
{
    if (g_handler) {
        g_handler(text);
        return;
    }
    std::fprintf(stderr, "wenlo: %s\n", text.toLocal8Bit().constData());
}

} // namespace platform
