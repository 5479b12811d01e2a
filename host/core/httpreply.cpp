// SPDX-License-Identifier: MIT
#include "httpreply.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace Wenlo {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

template<typename Pred> bool allOf(const QByteArray& text, Pred pred)
{
    return std::all_of(text.cbegin(), text.cend(), pred);
}

} // namespace

HttpReplyReader::Outcome HttpReplyReader::take(QByteArrayView bytes)
{
    if (m_outcome != Reading)
        return m_outcome;
    m_in.remove(0, m_pos);
    m_pos = 0;
    m_in += bytes;
    while (m_outcome == Reading && parse()) {}
    return m_outcome;
}

HttpReplyReader::Outcome HttpReplyReader::close()
{
    if (m_outcome == Reading)
        finish(m_state == Body && m_framing == UntilClose ? Complete : Failed);
    return m_outcome;
}

// The next line from what has arrived, without its line break; false when it has not
// arrived yet. A line growing past `limit` sets `tooLong`, and the bytes held for it go.
bool HttpReplyReader::takeLine(QByteArray* line, int limit, bool* tooLong)
{
    const qsizetype end = m_in.indexOf('\n', m_pos);
    if (end < 0) {
        *tooLong = m_in.size() - m_pos > limit;
        if (*tooLong)
            m_pos = m_in.size();
        return false;
    }
    *tooLong = end - m_pos > limit;
    *line = m_in.mid(m_pos, end - m_pos);
    if (line->endsWith('\r'))
        line->chop(1);
    m_pos = end + 1;
    return true;
}

// The next line of a part of the reply that must fit `limit`: a longer one fails the
// transfer. False when the line has not arrived, or the transfer has ended.
bool HttpReplyReader::takeBoundedLine(QByteArray* line, int limit)
{
    bool tooLong = false;
    const bool taken = takeLine(line, limit, &tooLong);
    if (tooLong) {
        finish(Failed);
        return false;
    }
    return taken;
}

// Takes one step through what has arrived; false when it needs more.
bool HttpReplyReader::parse()
{
    QByteArray line;
    bool tooLong = false;
    switch (m_state) {
    case StatusLine:
        if (!takeBoundedLine(&line, MaxStatusLine))
            return false;
        if (!parseStatus(line))
            finish(Failed);
        return true;
    case Headers:
        if (m_skippingLine) {
            // The rest of a line too long to keep.
            const qsizetype end = m_in.indexOf('\n', m_pos);
            m_pos = end < 0 ? m_in.size() : end + 1;
            m_skippingLine = end < 0;
            return end >= 0;
        }
        if (!takeLine(&line, MaxHeaderBytes, &tooLong)) {
            if (tooLong) {
                m_headersDropped = true;
                m_skippingLine = true;
            }
            return false;
        }
        if (tooLong)
            m_headersDropped = true;
        else if (!line.isEmpty())
            addHeader(line);
        else
            endOfHeaders();
        return true;
    case Body:
    case ChunkData:
        return takeBody();
    case ChunkSize:
        if (!takeBoundedLine(&line, MaxChunkLine))
            return false;
        if (!parseChunkSize(line))
            finish(Failed);
        return true;
    case ChunkEnd:
        if (!takeBoundedLine(&line, MaxChunkLine))
            return false;
        if (!line.isEmpty())
            finish(Failed);
        else
            m_state = ChunkSize;
        return true;
    case Trailers:
        // Trailer fields are not kept; the empty line ends the reply.
        if (!takeBoundedLine(&line, MaxHeaderBytes))
            return false;
        if (line.isEmpty())
            finish(Complete);
        return true;
    }
    return false;
}

bool HttpReplyReader::parseStatus(const QByteArray& line)
{
    // "HTTP/1.1 200 OK"
    static const QRegularExpression form(QStringLiteral("^HTTP/1\\.[0-9] ([0-9]{3})(?: .*)?$"),
                                         QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = form.match(QString::fromLatin1(line));
    if (!m.hasMatch())
        return false;
    m_status = m.captured(1).toUInt();
    if (m_status < 100)
        return false;
    m_headers.clear();
    m_headerBytes = 0;
    m_headersDropped = false;
    m_length = -1;
    m_badLength = false;
    m_transferCoded = false;
    m_chunked = false;
    m_state = Headers;
    return true;
}

void HttpReplyReader::addHeader(const QByteArray& line)
{
    if (line.startsWith(' ') || line.startsWith('\t')) {
        // An old-style continuation of the line before.
        if (!m_headers.isEmpty() && !m_headersDropped)
            m_headers.last().second += ' ' + line.trimmed();
        return;
    }
    const int colon = line.indexOf(':');
    if (colon <= 0)
        return;
    const QByteArray name = line.left(colon).trimmed();
    const QByteArray value = line.mid(colon + 1).trimmed();
    // The body's framing counts even when the lines are not kept.
    if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
        bool ok = false;
        // Digits only: the number parser also takes a sign and spaces.
        const qint64 n = allOf(value, isDigit) ? value.toLongLong(&ok) : -1;
        if (ok && n >= 0)
            m_length = n;
        else
            m_badLength = true;
    } else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
        // The codings of all such lines form one list, applied in order; the body is framed
        // as chunks only when chunked is the last of them. Any other list leaves the length
        // to the end of the connection, whatever Content-Length says.
        m_transferCoded = true;
        for (const QByteArray& coding : value.split(',')) {
            const QByteArray token = coding.trimmed();
            if (!token.isEmpty())
                m_chunked = token.compare("chunked", Qt::CaseInsensitive) == 0;
        }
    }
    m_headerBytes += line.size();
    if (m_headers.size() >= MaxHeaderLines || m_headerBytes > MaxHeaderBytes)
        m_headersDropped = true;
    if (!m_headersDropped)
        m_headers.append({name, value});
}

void HttpReplyReader::endOfHeaders()
{
    if (m_status < 200) {
        // An interim reply (100 Continue and the like): the real one follows.
        m_state = StatusLine;
        return;
    }
    if (m_headersDropped)
        m_headers.clear();
    if (m_headOnly) {
        finish(Complete);
        return;
    }
    if (m_status == 204 || m_status == 304) {
        finish(Complete);
        return;
    }
    if (m_chunked) {
        m_framing = Chunked;
        m_state = ChunkSize;
    } else if (m_transferCoded) {
        m_framing = UntilClose;
        m_left = std::numeric_limits<qint64>::max();
        m_state = Body;
    } else if (m_badLength) {
        finish(Failed);
    } else if (m_length >= 0) {
        m_framing = Length;
        m_left = m_length;
        m_state = Body;
        if (m_left == 0)
            finish(Complete);
    } else {
        m_framing = UntilClose;
        m_left = std::numeric_limits<qint64>::max();
        m_state = Body;
    }
}

bool HttpReplyReader::parseChunkSize(QByteArray line)
{
    const int semicolon = line.indexOf(';');
    if (semicolon >= 0)
        line.truncate(semicolon);
    line = line.trimmed();
    // Fifteen hex digits keep the size inside qint64.
    if (line.isEmpty() || line.size() > 15 || !allOf(line, isHexDigit))
        return false;
    bool ok = false;
    const qint64 size = line.toLongLong(&ok, 16);
    if (!ok || size < 0)
        return false;
    m_left = size;
    m_state = size == 0 ? Trailers : ChunkData;
    return true;
}

bool HttpReplyReader::takeBody()
{
    const qint64 have = m_in.size() - m_pos;
    if (have == 0)
        return false;
    const qint64 n = std::min(have, m_left);
    const qint64 room = qint64(m_bodyCap) - m_body.size();
    if (n > room) {
        // More than we keep: the rest is not wanted.
        m_body += QByteArrayView(m_in).sliced(m_pos, room);
        finish(Capped);
        return false;
    }
    m_body += QByteArrayView(m_in).sliced(m_pos, n);
    m_pos += n;
    if (m_framing != UntilClose)
        m_left -= n;
    if (m_left == 0) {
        if (m_framing == Chunked)
            m_state = ChunkEnd;
        else
            finish(Complete);
    }
    return true;
}

} // namespace Wenlo
