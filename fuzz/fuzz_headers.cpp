// SPDX-License-Identifier: MIT
// The update plug-in's reader of reply-header blocks over arbitrary blocks: a value is the
// tail of one line of the block, without the spaces it started with, and nothing past the
// block's end is read. Blocks without backslashes are also checked against the plain rule
// (the first line whose text before its first ':' is the name). Input: the block's bytes;
// a NUL ends a line, and the block gets its closing empty line.
#include "fuzzcheck.h"
#include "headervalue.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string> linesOf(const char* block)
{
    std::vector<std::string> lines;
    for (const char* p = block; *p; p += lines.back().size() + 1)
        lines.emplace_back(p);
    return lines;
}

std::string plainRule(const std::vector<std::string>& lines, const std::string& name)
{
    for (const std::string& line : lines) {
        const std::size_t colon = line.find(':');
        if (line.substr(0, colon) != name)
            continue;
        const std::string rest
            = colon == std::string::npos ? std::string() : line.substr(colon + 1);
        const std::size_t start = rest.find_first_not_of(' ');
        return start == std::string::npos ? std::string() : rest.substr(start);
    }
    return std::string();
}

void check(const char* block, const std::vector<std::string>& lines, const std::string& name,
           bool plain)
{
    const std::string value = Update::headerValue(name, block);
    if (!value.empty()) {
        FUZZ_CHECK(value.front() != ' ');
        bool tailOfALine = false;
        for (const std::string& line : lines) {
            tailOfALine = tailOfALine
                || (line.size() > value.size()
                    && line.compare(line.size() - value.size(), value.size(), value) == 0);
        }
        FUZZ_CHECK(tailOfALine);
    }
    if (plain)
        FUZZ_CHECK(value == plainRule(lines, name));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Exactly the block and its two closing zeros, so that a read past them is caught.
    std::unique_ptr<char[]> block(new char[size + 2]);
    std::memcpy(block.get(), data, size);
    block[size] = '\0';
    block[size + 1] = '\0';
    const std::vector<std::string> lines = linesOf(block.get());
    const bool plain = std::memchr(data, '\\', size) == nullptr;

    check(block.get(), lines, "Location", plain);
    check(block.get(), lines, "", plain);
    // A name that the block holds, so that matches are frequent.
    if (!lines.empty())
        check(block.get(), lines, lines.front().substr(0, lines.front().find(':')), plain);
    if (lines.size() > 1)
        check(block.get(), lines, lines.back().substr(0, lines.back().find(':')), plain);
    return 0;
}
