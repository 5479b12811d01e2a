#include "wenlocore/fetch.h"

#include "wenlocore/event.h"
#include "wenlocore/host.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QUrl>

#ifndef WENLO_UPDATE_HOST
#define WENLO_UPDATE_HOST "update.wenlo.invalid"
#endif

namespace Wenlo {

namespace {

int g_timeout = DefaultFetchTimeout;
std::string g_updateHostOverride;
std::uint32_t g_lastId = 0;

std::uint32_t nextId()
{
    if (++g_lastId == 0)
        ++g_lastId;
    return g_lastId;
}

// Errors below the HTTP layer: nothing usable came back. Errors for HTTP statuses
// (404, 500, ...) still carry a complete reply.
bool transportFailed(QNetworkReply::NetworkError e)
{
    return (e > QNetworkReply::NoError && e < QNetworkReply::ContentAccessDenied)
        || (e >= QNetworkReply::ProtocolUnknownError && e < QNetworkReply::InternalServerError);
}

QByteArray withoutNul(QByteArray text)
{
    text.replace('\0', "");
    return text;
}

void addRequestHeaders(QNetworkRequest* request, const char* headers)
{
    const QList<QByteArray> lines = QByteArray(headers).split('\n');
    for (QByteArray line : lines) {
        line = line.trimmed();
        const int colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        request->setRawHeader(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
}

// One request on its way. It keeps at most FetchBodyCap bytes of the body, ends the transfer
// at the cap or at the time-out, delivers EventFetchDone once and then goes with its reply.
// Ending means aborting the reply: only that stops Qt's own transfer on the network thread,
// which otherwise goes on reading after the reply has been given up.
class Transfer : public QObject {
public:
    Transfer(QNetworkReply* reply, std::uint32_t id, int timeout, QObject* parent)
        : QObject(parent), m_reply(reply), m_id(id)
    {
        // The toolkit reads no further ahead of us than this, so that a peer sending without
        // end fills neither the memory nor the network thread's time.
        reply->setReadBufferSize(FetchBodyCap);
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] {
            m_timedOut = true;
            m_reply->abort();
        });
        connect(reply, &QNetworkReply::readyRead, this, &Transfer::take);
        connect(reply, &QNetworkReply::finished, this, &Transfer::complete);
        m_deadline.start(timeout);
    }

    // A transfer still running when the host ends is aborted and reports nothing: its
    // receivers are gone.
    ~Transfer() override
    {
        if (m_reply) {
            disconnect(m_reply, nullptr, this, nullptr);
            m_reply->abort();
            delete m_reply;
        }
    }

    std::uint32_t id() const { return m_id; }

private:
    void take()
    {
        const qint64 room = qint64(FetchBodyCap) - m_body.size();
        if (room > 0)
            m_body += m_reply->read(room);
        if (m_reply->bytesAvailable() > 0 && !m_capped) {
            // More than we keep: the rest is not wanted.
            m_capped = true;
            m_reply->abort();
        }
    }

    void complete()
    {
        m_deadline.stop();
        // Only our own connections: the reply's links to the network thread must stay, they
        // carry the abort there.
        disconnect(m_reply, nullptr, this, nullptr);
        if (!m_capped && !m_timedOut)
            take();
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        reply->deleteLater();
        deleteLater();
        deliver(reply);
    }

    void deliver(QNetworkReply* reply) const
    {
        std::uint32_t status = 0;
        QByteArray headers;
        QByteArray body;
        const QNetworkReply::NetworkError e = reply->error();
        const bool complete = !m_timedOut
            && (!transportFailed(e) || (m_capped && e == QNetworkReply::OperationCanceledError));
        if (complete) {
            bool ok = false;
            status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toUInt(&ok);
            if (!ok)
                status = 0;
        }
        if (status != 0) {
            for (const QNetworkReply::RawHeaderPair& h : reply->rawHeaderPairs()) {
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

    QNetworkReply* m_reply;
    const std::uint32_t m_id;
    QByteArray m_body;
    bool m_capped = false;
    bool m_timedOut = false;
    QTimer m_deadline;
};

// One manager for the whole host, made on first use on the GUI thread and ended with the
// application. The transfers are children of this object and go before the manager does:
// a reply deleted only with the manager leaves its transfer behind on the network thread,
// which then holds up the exit and is never freed.
class Network : public QObject {
public:
    static Network* instance()
    {
        static QPointer<Network> network;
        if (!network)
            network = new Network(QCoreApplication::instance());
        return network;
    }

    ~Network() override
    {
        const QList<Transfer*> open = findChildren<Transfer*>(Qt::FindDirectChildrenOnly);
        qDeleteAll(open);
        delete m_manager;
    }

    QNetworkAccessManager* manager() { return m_manager; }

private:
    explicit Network(QObject* parent) : QObject(parent), m_manager(new QNetworkAccessManager)
    {
        m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }

    QNetworkAccessManager* m_manager;
};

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

    QNetworkRequest request(address);
    request.setRawHeader("User-Agent", "Wenlo/" WENLO_VERSION);
    if (headers)
        addRequestHeaders(&request, headers);
    if (body && !request.hasRawHeader("Content-Type"))
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    Network* network = Network::instance();
    QNetworkReply* reply = body ? network->manager()->post(request, QByteArray(body))
                                : network->manager()->get(request);
    return (new Transfer(reply, nextId(), g_timeout, network))->id();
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
