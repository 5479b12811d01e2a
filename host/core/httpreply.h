// SPDX-License-Identifier: MIT
// The reader of HTTP/1.1 replies behind fetch(): the bytes as they arrive in, the reply's
// status, header lines and body out. Every part is bounded, so that a peer that never stops
// sending makes it hold no more than a few dozen KiB; what ends such a reply is the
// caller's time-out.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>

#include <cstdint>

namespace Wenlo {

class HttpReplyReader {
public:
    // A status line or a chunk-size line past its limit fails the reply. Header lines are
    // kept up to MaxHeaderLines lines or MaxHeaderBytes bytes; a block past either is read on
    // to its end, for the body's framing, and the reply has no header lines.
    static constexpr int MaxStatusLine = 8 * 1024;
    static constexpr int MaxChunkLine = 1024;
    static constexpr int MaxHeaderLines = 100;
    static constexpr int MaxHeaderBytes = 64 * 1024;

    enum Outcome {
        Reading, // more is to come
        Complete, // the whole reply has arrived
        Capped, // the body went past `bodyCap`: its start is there, the rest is not wanted
        Failed, // malformed, oversized or cut off
    };

    // Keeps at most `bodyCap` bytes of the body. A reader for a head only (the answer of a
    // proxy to CONNECT) completes at the end of the final reply's header block; what follows
    // it is not taken.
    explicit HttpReplyReader(qsizetype bodyCap, bool headOnly = false)
        : m_bodyCap(bodyCap), m_headOnly(headOnly)
    {
    }

    // Takes the bytes that arrived next, as far as the reply goes. Once the outcome is no
    // longer Reading, nothing more is taken.
    Outcome take(QByteArrayView bytes);
    // The peer has closed the connection after what was taken.
    Outcome close();

    Outcome outcome() const { return m_outcome; }
    // Meaningful once Complete or Capped.
    std::uint32_t status() const { return m_status; }
    const QList<QPair<QByteArray, QByteArray>>& headers() const { return m_headers; }
    const QByteArray& body() const { return m_body; }
    // Whether bytes arrived past the end of the reply.
    bool hasUnread() const { return m_pos < m_in.size(); }

private:
    enum State { StatusLine, Headers, Body, ChunkSize, ChunkData, ChunkEnd, Trailers };
    enum Framing { UntilClose, Length, Chunked };

    bool takeLine(QByteArray* line, int limit, bool* tooLong);
    bool takeBoundedLine(QByteArray* line, int limit);
    bool parse();
    bool parseStatus(const QByteArray& line);
    void addHeader(const QByteArray& line);
    void endOfHeaders();
    bool parseChunkSize(QByteArray line);
    bool takeBody();
    void finish(Outcome outcome) { m_outcome = outcome; }

    const qsizetype m_bodyCap;
    const bool m_headOnly;
    Outcome m_outcome = Reading;
    QByteArray m_in; // what has arrived and is not parsed yet, from m_pos on
    qsizetype m_pos = 0;
    State m_state = StatusLine;
    std::uint32_t m_status = 0;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    qsizetype m_headerBytes = 0;
    bool m_headersDropped = false;
    bool m_skippingLine = false;
    qint64 m_length = -1;
    bool m_badLength = false;
    bool m_transferCoded = false; // a Transfer-Encoding line came
    bool m_chunked = false; // and chunked is the last coding
    Framing m_framing = UntilClose;
    qint64 m_left = 0; // of the body or of the current chunk
    QByteArray m_body;
};

} // namespace Wenlo
