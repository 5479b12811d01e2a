#include "wenlocore/fetch.h"

#include "wenlocore/event.h"
#include "wenlocore/host.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <cstring>
#include <limits>

#ifndef WENLO_UPDATE_HOST
#define WENLO_UPDATE_HOST "update.wenlo.invalid"
#endif

namespace Wenlo {

namespace {

int g_timeout = DefaultFetchTimeout;
std::string g_updateHostOverride;
std::uint32_t g_lastId = 0;

// What a reply may hold before its body. A status line or a chunk-size line past its limit
// ends the transfer as failed. Header lines are kept up to MaxHeaderLines lines or
// MaxHeaderBytes bytes; a block past either is read on to its end, for the body's framing, but
// delivered without a line, as the toolkit's own reader does.
constexpr int MaxStatusLine = 8 * 1024;
constexpr int MaxChunkLine = 1024;
constexpr int MaxHeaderLines = 100;
constexpr int MaxHeaderBytes = 64 * 1024;
// The socket reads no further ahead than this, so each read is a short piece of work.
constexpr qint64 SocketBuffer = 64 * 1024;

std::uint32_t nextId()
{
    if (++g_lastId == 0)
        ++g_lastId;
    return g_lastId;
}

QByteArray withoutNul(QByteArray text)
{
    text.replace('\0', "");
    return text;
}

bool isToken(const QByteArray& name)
{
    static const QByteArray extra("!#$%&'*+-.^_`|~");
    if (name.isEmpty())
        return false;
    for (char c : name) {
        const bool alnum
            = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!alnum && !extra.contains(c))
            return false;
    }
    return true;
}

// Request headers that frame the message are ours alone.
bool isFraming(const QByteArray& name)
{
    for (const char* own : {"host", "content-length", "transfer-encoding", "connection"}) {
        if (name.compare(own, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The caller's extra header lines, "Name: value" separated by line breaks; a line that is not
// of that form, or would frame the message, is left out.
QList<QPair<QByteArray, QByteArray>> requestHeaders(const char* headers)
{
    QList<QPair<QByteArray, QByteArray>> out;
    if (!headers)
        return out;
    const QList<QByteArray> lines = QByteArray(headers).split('\n');
    for (QByteArray line : lines) {
        line = line.trimmed();
        const int colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (!isToken(name) || isFraming(name) || value.contains('\r') || value.contains('\0'))
            continue;
        out.append({name, value});
    }
    return out;
}

QByteArray headerValue(const QList<QPair<QByteArray, QByteArray>>& headers, const char* name)
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

// One HTTP/1.1 exchange over a connection of its own, read on the GUI thread. It keeps at
// most FetchBodyCap bytes of the body, ends at the cap, at the time-out or at the first
// malformed or oversized part of the reply, delivers EventFetchDone once and then deletes
// itself. All reading is bounded: the toolkit's HTTP reader, on its network thread, cannot be
// stopped while a peer keeps sending a status line or header block, so it is not used.
class Transfer : public QObject {
public:
    Transfer(const QUrl& url, QByteArray request, int timeout, QObject* parent)
        : QObject(parent), m_id(nextId()), m_request(std::move(request))
    {
        const bool tls = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
        m_socket = tls ? new QSslSocket(this) : new QTcpSocket(this);
        m_socket->setReadBufferSize(SocketBuffer);
        connect(m_socket, &QTcpSocket::readyRead, this, &Transfer::read);
        connect(m_socket, &QTcpSocket::disconnected, this, &Transfer::closed);
        connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
            if (e == QAbstractSocket::RemoteHostClosedError)
                closed();
            else
                finish(Failed);
        });
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] { finish(Failed); });
        m_deadline.start(timeout);

        const quint16 port = quint16(url.port(tls ? 443 : 80));
        if (tls)
            connect(static_cast<QSslSocket*>(m_socket), &QSslSocket::encrypted, this,
                    &Transfer::send);
        else
            connect(m_socket, &QTcpSocket::connected, this, &Transfer::send);
        // Connecting may fail at once; the outcome still comes from the event loop, never from
        // inside fetch().
        QMetaObject::invokeMethod(
            this,
            [this, tls, host = url.host(), port] {
                if (!tls)
                    m_socket->connectToHost(host, port);
                else if (QSslSocket::supportsSsl())
                    static_cast<QSslSocket*>(m_socket)->connectToHostEncrypted(host, port);
                else
                    finish(Failed);
            },
            Qt::QueuedConnection);
    }

    // A transfer still open when the host ends is closed and reports nothing: its
    // receivers are gone.
    ~Transfer() override
    {
        m_done = true;
        m_socket->disconnect(this);
        m_socket->abort();
    }

    std::uint32_t id() const { return m_id; }

private:
    enum State { StatusLine, Headers, Body, ChunkSize, ChunkData, ChunkEnd, Trailers };
    enum Framing { UntilClose, Length, Chunked };
    enum Outcome { Failed, Complete, Capped };

    void send() { m_socket->write(m_request); }

    void read()
    {
        if (m_done)
            return;
        m_in.remove(0, m_pos);
        m_pos = 0;
        m_in += m_socket->readAll();
        while (!m_done && parse()) {}
    }

    // The next line from what has arrived, without its line break; false when it has not
    // arrived yet. A line growing past `limit` sets `tooLong`, and the bytes held for it go.
    bool takeLine(QByteArray* line, int limit, bool* tooLong)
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
    bool takeBoundedLine(QByteArray* line, int limit)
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
    bool parse()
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

    bool parseStatus(const QByteArray& line)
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
        m_chunked = false;
        m_state = Headers;
        return true;
    }

    void addHeader(const QByteArray& line)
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
            const qint64 n = value.toLongLong(&ok);
            if (ok && n >= 0)
                m_length = n;
            else
                m_badLength = true;
        } else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
            m_chunked
                = value.split(',').last().trimmed().compare("chunked", Qt::CaseInsensitive) == 0;
        }
        m_headerBytes += line.size();
        if (m_headers.size() >= MaxHeaderLines || m_headerBytes > MaxHeaderBytes)
            m_headersDropped = true;
        if (!m_headersDropped)
            m_headers.append({name, value});
    }

    void endOfHeaders()
    {
        if (m_status < 200) {
            // An interim reply (100 Continue and the like): the real one follows.
            m_state = StatusLine;
            return;
        }
        if (m_headersDropped)
            m_headers.clear();
        if (m_status == 204 || m_status == 304) {
            finish(Complete);
            return;
        }
        if (m_chunked) {
            m_framing = Chunked;
            m_state = ChunkSize;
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

    bool parseChunkSize(QByteArray line)
    {
        const int semicolon = line.indexOf(';');
        if (semicolon >= 0)
            line.truncate(semicolon);
        line = line.trimmed();
        // Fifteen hex digits keep the size inside qint64.
        if (line.isEmpty() || line.size() > 15)
            return false;
        bool ok = false;
        const qint64 size = line.toLongLong(&ok, 16);
        if (!ok || size < 0)
            return false;
        m_left = size;
        m_state = size == 0 ? Trailers : ChunkData;
        return true;
    }

    bool takeBody()
    {
        const qint64 have = m_in.size() - m_pos;
        if (have == 0)
            return false;
        const qint64 n = std::min(have, m_left);
        const qint64 room = qint64(FetchBodyCap) - m_body.size();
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

    void closed()
    {
        if (m_done)
            return;
        // What is still buffered counts before the end does.
        read();
        if (m_done)
            return;
        finish(m_state == Body && m_framing == UntilClose ? Complete : Failed);
    }

    void finish(Outcome outcome)
    {
        if (m_done)
            return;
        m_done = true;
        m_deadline.stop();
        m_socket->disconnect(this);
        m_socket->abort();
        deleteLater();
        deliver(outcome);
    }

    void deliver(Outcome outcome) const
    {
        const std::uint32_t status = outcome == Failed ? 0 : m_status;
        QByteArray headers;
        QByteArray body;
        if (status != 0) {
            for (const auto& h : m_headers) {
                headers += withoutNul(h.first);
                headers += ": ";
                headers += withoutNul(h.second);
                headers += '\0';
            }
            body = m_body;
        }
        headers += '\0';

        FetchResult result{m_id, status, std::uint32_t(body.size()), headers.constData(),
                           body.constData()};
        Event event(EventFetchDone, &result);
        event.process();
    }

    const std::uint32_t m_id;
    const QByteArray m_request;
    QTcpSocket* m_socket = nullptr;
    QTimer m_deadline;
    bool m_done = false;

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
    bool m_chunked = false;
    Framing m_framing = UntilClose;
    qint64 m_left = 0; // of the body or of the current chunk
    QByteArray m_body;
};

// The transfers of the host hang under this object, made on first use on the GUI thread and
// ended with the application: transfers still open then are closed and report nothing.
QObject* transfers()
{
    static QPointer<QObject> parent;
    if (!parent)
        parent = new QObject(QCoreApplication::instance());
    return parent;
}

} // namespace

std::uint32_t fetch(Client*, const char* url, const char* body, const char* headers)
{
    if (!url || !*url || !QCoreApplication::instance()
        || QThread::currentThread() != QCoreApplication::instance()->thread())
        return 0;
    const QUrl address = QUrl::fromEncoded(QByteArray(url), QUrl::TolerantMode);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || address.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return 0;

    const bool tls = scheme == QLatin1String("https");
    QByteArray target
        = address.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/'))
        target.prepend('/');
    QByteArray host = address.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (address.port(tls ? 443 : 80) != (tls ? 443 : 80))
        host += ':' + QByteArray::number(address.port());

    const QList<QPair<QByteArray, QByteArray>> extra = requestHeaders(headers);
    QByteArray request = (body ? "POST " : "GET ") + target + " HTTP/1.1\r\n";
    request += "Host: " + host + "\r\n";
    if (headerValue(extra, "User-Agent").isNull())
        request += "User-Agent: Wenlo/" WENLO_VERSION "\r\n";
    if (body && headerValue(extra, "Content-Type").isNull())
        request += "Content-Type: application/x-www-form-urlencoded\r\n";
    for (const auto& h : extra)
        request += h.first + ": " + h.second + "\r\n";
    if (body)
        request += "Content-Length: " + QByteArray::number(qsizetype(std::strlen(body))) + "\r\n";
    request += "Connection: close\r\n\r\n";
    if (body)
        request += body;

    return (new Transfer(address, request, g_timeout, transfers()))->id();
}

void setFetchTimeout(int ms)
{
    g_timeout = ms > 0 ? ms : DefaultFetchTimeout;
}

int fetchTimeout()
{
    return g_timeout;
}

bool isHostAndPort(const std::string& text)
{
    static const QRegularExpression form(QStringLiteral(
        "^(?:\\[[0-9A-Fa-f:.]+\\]"
        "|[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)*)"
        "(?::([0-9]{1,5}))?$"));
    const QRegularExpressionMatch m = form.match(QString::fromStdString(text));
    if (!m.hasMatch())
        return false;
    if (m.hasCaptured(1)) {
        const int port = m.captured(1).toInt();
        if (port < 1 || port > 65535)
            return false;
    }
    return true;
}

bool setUpdateHost(const std::string& hostAndPort)
{
    if (!hostAndPort.empty() && !isHostAndPort(hostAndPort))
        return false;
    g_updateHostOverride = hostAndPort;
    return true;
}

std::string updateHost()
{
    if (!g_updateHostOverride.empty())
        return g_updateHostOverride;
    const std::string configured = hostSetting(UpdateHostSetting).trimmed().toStdString();
    if (isHostAndPort(configured))
        return configured;
    return WENLO_UPDATE_HOST;
}

} // namespace Wenlo
