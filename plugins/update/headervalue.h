// SPDX-License-Identifier: MIT
// Reading one header of the reply-header block the host delivers with a fetch.
#pragma once

#include <string>

namespace Update {

// The value of header `name` in a block of "Name: value" lines, each ended by a NUL byte,
// the block by an empty line. Names compare exactly; spaces (not tabs) before the value
// are dropped.
std::string headerValue(const std::string& name, const char* block);

} // namespace Update
