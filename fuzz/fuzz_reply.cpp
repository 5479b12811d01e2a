// SPDX-License-Identifier: MIT
// The reader of HTTP replies behind fetch() over arbitrary bytes from the peer: however they
// are split into reads, the reader comes to the same reply; it keeps no more body than its
// cap and no more header lines than its limit, and gives a status only to a reply that is
// there. The same holds for a reader of a head alone (a proxy's answer to CONNECT), which
// takes nothing past it. Input: the first byte chooses the size of the reads (1 to 256
// bytes), the rest is what the peer sends.
#include "fuzzcheck.h"
#include "httpreply.h"

#include <algorithm>
#include <cstdint>

namespace {

using Wenlo::HttpReplyReader;

// Small, so that short inputs reach it.
constexpr qsizetype kCap = 256;

struct Reply {
    HttpReplyReader::Outcome outcome;
    std::uint32_t status;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool operator==(const Reply&) const = default;
};

Reply read(QByteArrayView bytes, qsizetype step, bool closed, bool headOnly = false)
{
    HttpReplyReader reader(kCap, headOnly);
    for (qsizetype at = 0; at < bytes.size() && reader.outcome() == HttpReplyReader::Reading;
         at += step)
        reader.take(bytes.sliced(at, std::min(step, bytes.size() - at)));
    if (closed)
        reader.close();
    return {reader.outcome(), reader.status(), reader.headers(), reader.body()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype step = qsizetype(data[0]) + 1;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    for (const bool closed : {false, true}) {
        const Reply whole = read(bytes, std::max<qsizetype>(bytes.size(), 1), closed);
        FUZZ_CHECK(read(bytes, step, closed) == whole);
        FUZZ_CHECK(whole.body.size() <= kCap);
        FUZZ_CHECK(whole.headers.size() <= HttpReplyReader::MaxHeaderLines);
        if (whole.outcome == HttpReplyReader::Complete || whole.outcome == HttpReplyReader::Capped)
            FUZZ_CHECK(whole.status >= 200 && whole.status <= 999);
        if (whole.outcome == HttpReplyReader::Capped)
            FUZZ_CHECK(whole.body.size() == kCap);
        if (closed)
            FUZZ_CHECK(whole.outcome != HttpReplyReader::Reading);

        const Reply head = read(bytes, std::max<qsizetype>(bytes.size(), 1), closed, true);
        FUZZ_CHECK(read(bytes, step, closed, true) == head);
        FUZZ_CHECK(head.body.isEmpty() && head.outcome != HttpReplyReader::Capped);
        FUZZ_CHECK(head.headers.size() <= HttpReplyReader::MaxHeaderLines);
        if (head.outcome == HttpReplyReader::Complete)
            FUZZ_CHECK(head.status >= 200 && head.status <= 999);
        // Where the whole reply got past its head, both read the same head.
        if (whole.outcome == HttpReplyReader::Complete || whole.outcome == HttpReplyReader::Capped)
            FUZZ_CHECK(head.outcome == HttpReplyReader::Complete && head.status == whole.status
                       && head.headers == whole.headers);
    }
    return 0;
}
