// SPDX-License-Identifier: MIT
// Command-line options that plug-ins ask the host about.
#pragma once

#include <string>

namespace Wenlo {

// Payload of EventCommandLineOption. The sender owns the record and the strings. The host
// lists `option` with `descr` among its options; when the option was given it stores its
// argument in `*value` and answers the event with a non-null result.
struct CommandLineOption {
    const char* option; // as written on the command line, for example "-b:"
    const char* descr;
    std::string* value;
};

} // namespace Wenlo
