// SPDX-License-Identifier: MIT
#include "headervalue.h"

#include "wenlocore/host.h"

namespace Update {

std::string headerValue(const std::string& name, const char* block)
{
    if (!block)
        return std::string();
    for (const char* p = block; *p;) {
        std::string line(p);
        // Stepped before getToken cuts the name off the line, while its size still covers the
        // whole entry; the + 1 passes the NUL, so the empty line ends the loop.
        p += line.size() + 1;
        if (Wenlo::getToken(line, ':', true) != name)
            continue;
        const std::size_t start = line.find_first_not_of(' ');
        return start == std::string::npos ? std::string() : line.substr(start);
    }
    return std::string();
}

} // namespace Update
