// SPDX-License-Identifier: MIT
#include "wenlocore/fetch.h"

#include "hostlookup.h"
#include "httpreply.h"
#include "proxy.h"
#include "wenloconfig.h"

#include "wenlocore/event.h"
#include "wenlocore/host.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QNetworkProxy>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <cstring>

namespace Wenlo {

namespace {

int g_timeout = DefaultFetchTimeout;
std::string g_updateHostOverride;
std::uint32_t g_lastId = 0;

// The socket reads no further ahead than this, so each read is a short piece of work.
constexpr qint64 SocketBuffer = 64 * 1024;

Q_LOGGING_CATEGORY(lcFetch, "wenlo.fetch")

// Said once a run: a setting that is wrong stays wrong until the next start.
void warnOnce(const QString& problem)
{
    static QSet<QString> said;
    if (!said.contains(problem)) {
        said.insert(problem);
        qCWarning(lcFetch, "%s", qPrintable(problem));
    }
}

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

// Request headers that frame the message, or speak to a proxy, are ours alone.
bool isFraming(const QByteArray& name)
{
    for (const char* own :
         {"host", "content-length", "transfer-encoding", "connection", "proxy-authorization"}) {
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

// Where a transfer connects and what it says there.
struct Plan {
    bool tls = false;
    QString originHost; // for the certificate and the name sent in the handshake
    QString connectHost; // the origin's or the proxy's
    quint16 connectPort = 0;
    QByteArray tunnel; // the CONNECT request to the proxy, for https through one
    QByteArray request;
};

// One HTTP/1.1 exchange over a connection of its own, read on the GUI thread. It keeps at
// most FetchBodyCap bytes of the body, ends at the cap, at the time-out or at the first
// malformed or oversized part of the reply, delivers EventFetchDone once and then deletes
// itself. All reading is bounded (HttpReplyReader): the toolkit's HTTP reader, on its
// network thread, cannot be stopped while a peer keeps sending a status line or a header
// block, so it is not used. Names are looked up on threads nobody waits for (HostLookup),
// and proxies are the transfer's own business: the toolkit's look-ups and its proxy code
// would be waited for at exit.
class Transfer : public QObject {
public:
    Transfer(Plan plan, int timeout, QObject* parent)
        : QObject(parent), m_id(nextId()), m_plan(std::move(plan))
    {
        m_socket = m_plan.tls ? new QSslSocket(this) : new QTcpSocket(this);
        m_socket->setProxy(QNetworkProxy::NoProxy);
        m_socket->setReadBufferSize(SocketBuffer);
        connect(m_socket, &QTcpSocket::readyRead, this, &Transfer::read);
        connect(m_socket, &QTcpSocket::disconnected, this, &Transfer::closed);
        connect(m_socket, &QTcpSocket::connected, this, &Transfer::connected);
        connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
            if (m_phase == Connecting)
                // The next address, if there is one; not from inside the socket's own signal.
                QMetaObject::invokeMethod(this, &Transfer::connectNext, Qt::QueuedConnection);
            else if (e == QAbstractSocket::RemoteHostClosedError)
                closed();
            else
                finish(HttpReplyReader::Failed);
        });
        if (m_plan.tls)
            connect(static_cast<QSslSocket*>(m_socket), &QSslSocket::encrypted, this,
                    &Transfer::send);
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] { finish(HttpReplyReader::Failed); });
        m_deadline.start(timeout);
        // Starting may fail at once; the outcome still comes from the event loop, never from
        // inside fetch().
        QMetaObject::invokeMethod(this, &Transfer::start, Qt::QueuedConnection);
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
    using Outcome = HttpReplyReader::Outcome;
    enum Phase { LookingUp, Connecting, Tunnelling, Handshaking, Exchanging };

    void start()
    {
        if (m_plan.tls && !QSslSocket::supportsSsl()) {
            finish(HttpReplyReader::Failed);
            return;
        }
        const QHostAddress literal(m_plan.connectHost);
        if (!literal.isNull()) {
            m_addresses = {literal};
            connectNext();
            return;
        }
        const QByteArray name = QUrl::toAce(m_plan.connectHost);
        auto* lookup = new HostLookup(
            name,
            [this](const QList<QHostAddress>& found) {
                m_addresses = found;
                connectNext();
            },
            this);
        if (!lookup->started())
            finish(HttpReplyReader::Failed);
    }

    // Tries the addresses in the order the look-up gave them.
    void connectNext()
    {
        if (m_done)
            return;
        if (m_addresses.isEmpty()) {
            finish(HttpReplyReader::Failed);
            return;
        }
        m_phase = Connecting;
        m_socket->abort();
        m_socket->connectToHost(m_addresses.takeFirst(), m_plan.connectPort);
    }

    void connected()
    {
        if (!m_plan.tunnel.isEmpty()) {
            m_phase = Tunnelling;
            m_socket->write(m_plan.tunnel);
        } else if (m_plan.tls) {
            startTls();
        } else {
            send();
        }
    }

    void startTls()
    {
        m_phase = Handshaking;
        auto* tls = static_cast<QSslSocket*>(m_socket);
        tls->setPeerVerifyName(m_plan.originHost);
        tls->startClientEncryption();
    }

    void send()
    {
        m_phase = Exchanging;
        m_socket->write(m_plan.request);
    }

    void read()
    {
        if (m_done)
            return;
        if (m_phase == Tunnelling) {
            if (m_tunnelReply.take(m_socket->readAll()) == HttpReplyReader::Reading)
                return;
            const std::uint32_t status = m_tunnelReply.status();
            // The origin speaks only after the handshake: bytes before it are no part of it.
            if (m_tunnelReply.outcome() == HttpReplyReader::Complete && status / 100 == 2
                && !m_tunnelReply.hasUnread()) {
                startTls();
            } else {
                qCWarning(lcFetch, "the proxy %s:%u did not open a tunnel to %s (status %u)",
                          qPrintable(m_plan.connectHost), unsigned(m_plan.connectPort),
                          qPrintable(m_plan.originHost), unsigned(status));
                finish(HttpReplyReader::Failed);
            }
            return;
        }
        if (m_phase != Exchanging) {
            // Nothing is asked yet: whatever comes is no reply.
            finish(HttpReplyReader::Failed);
            return;
        }
        if (m_reply.take(m_socket->readAll()) != HttpReplyReader::Reading)
            finish(m_reply.outcome());
    }

    void closed()
    {
        if (m_done)
            return;
        // What is still buffered counts before the end does.
        if (m_socket->bytesAvailable() > 0)
            read();
        if (!m_done)
            finish(m_phase == Exchanging ? m_reply.close() : HttpReplyReader::Failed);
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
        const bool replied
            = outcome == HttpReplyReader::Complete || outcome == HttpReplyReader::Capped;
        const std::uint32_t status = replied ? m_reply.status() : 0;
        QByteArray headers;
        QByteArray body;
        if (status != 0) {
            for (const auto& h : m_reply.headers()) {
                headers += withoutNul(h.first);
                headers += ": ";
                headers += withoutNul(h.second);
                headers += '\0';
            }
            body = m_reply.body();
        }
        headers += '\0';

        FetchResult result{m_id, status, std::uint32_t(body.size()), headers.constData(),
                           body.constData()};
        Event event(EventFetchDone, &result);
        event.process();
    }

    const std::uint32_t m_id;
    const Plan m_plan;
    QTcpSocket* m_socket = nullptr;
    QTimer m_deadline;
    Phase m_phase = LookingUp;
    QList<QHostAddress> m_addresses;
    bool m_done = false;
    HttpReplyReader m_tunnelReply{0, true};
    HttpReplyReader m_reply{FetchBodyCap};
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

// Names under "invalid" never resolve: asking for one would only start a look-up (and the
// threads that run it) to learn that.
bool neverResolves(const QString& host)
{
    QString name = host;
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name.compare(QLatin1String("invalid"), Qt::CaseInsensitive) == 0
        || name.endsWith(QLatin1String(".invalid"), Qt::CaseInsensitive);
}

// A transfer that failed before it began, completed as any other failed one: later, by
// event.
std::uint32_t failLater()
{
    const std::uint32_t id = nextId();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [id] {
            const char noHeaders = '\0';
            const char noBody = '\0';
            FetchResult result{id, 0, 0, &noHeaders, &noBody};
            Event event(EventFetchDone, &result);
            event.process();
        },
        Qt::QueuedConnection);
    return id;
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
    if (neverResolves(address.host()))
        return failLater();

    const ProxyRoute route = proxyFor(address);
    if (route.kind == ProxyRoute::Unusable) {
        warnOnce(route.problem);
        return failLater();
    }
    const bool viaProxy = route.kind == ProxyRoute::Http;

    Plan plan;
    plan.tls = scheme == QLatin1String("https");
    const int defaultPort = plan.tls ? 443 : 80;
    QByteArray host = address.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    const QByteArray authority = host + ':' + QByteArray::number(address.port(defaultPort));
    if (address.port(defaultPort) != defaultPort)
        host = authority;

    QByteArray target;
    if (viaProxy && !plan.tls) {
        // A proxy is given the whole address.
        QUrl absolute = address.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
        if (absolute.path().isEmpty())
            absolute.setPath(QStringLiteral("/"));
        target = absolute.toEncoded();
    } else {
        target
            = address.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
        if (!target.startsWith('/'))
            target.prepend('/');
    }

    const QList<QPair<QByteArray, QByteArray>> extra = requestHeaders(headers);
    const QByteArray agent = headerValue(extra, "User-Agent");
    const QByteArray userAgent = agent.isNull() ? QByteArray("Wenlo/" WENLO_VERSION) : agent;
    QByteArray request = (body ? "POST " : "GET ") + target + " HTTP/1.1\r\n";
    request += "Host: " + host + "\r\n";
    if (agent.isNull())
        request += "User-Agent: " + userAgent + "\r\n";
    if (viaProxy && !plan.tls && !route.authorization.isEmpty())
        request += "Proxy-Authorization: " + route.authorization + "\r\n";
    if (body && headerValue(extra, "Content-Type").isNull())
        request += "Content-Type: application/x-www-form-urlencoded\r\n";
    for (const auto& h : extra)
        request += h.first + ": " + h.second + "\r\n";
    if (body)
        request += "Content-Length: " + QByteArray::number(qsizetype(std::strlen(body))) + "\r\n";
    request += "Connection: close\r\n\r\n";
    if (body)
        request += body;
    plan.request = request;

    plan.originHost = address.host(QUrl::FullyEncoded);
    if (viaProxy) {
        plan.connectHost = route.host;
        plan.connectPort = route.port;
        if (plan.tls) {
            plan.tunnel = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n";
            plan.tunnel += "User-Agent: " + userAgent + "\r\n";
            if (!route.authorization.isEmpty())
                plan.tunnel += "Proxy-Authorization: " + route.authorization + "\r\n";
            plan.tunnel += "\r\n";
        }
    } else {
        plan.connectHost = plan.originHost;
        plan.connectPort = quint16(address.port(defaultPort));
    }

    return (new Transfer(std::move(plan), g_timeout, transfers()))->id();
}

std::string proxyProblem(const char* url)
{
    if (!url)
        return std::string();
    const ProxyRoute route = proxyFor(QUrl::fromEncoded(QByteArray(url), QUrl::TolerantMode));
    return route.kind == ProxyRoute::Unusable ? route.problem.toStdString() : std::string();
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
