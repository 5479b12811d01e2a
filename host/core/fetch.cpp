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

#include <memory>

#ifndef WENLO_UPDATE_HOST
#define WENLO_UPDATE_HOST "update.wenlo.invalid"
#endif

namespace Wenlo {

namespace {

int g_timeout = DefaultFetchTimeout;
std::string g_updateHostOverride;
std::uint32_t g_lastId = 0;

struct Transfer {
    std::uint32_t id = 0;
    QByteArray body;
    bool capped = false;
    bool timedOut = false;
};

// One manager for the whole host, made on first use on the GUI thread and ended with the
// application; transfers still open then end with it and report nothing.
QNetworkAccessManager* manager()
{
    static QPointer<QNetworkAccessManager> nam;
    if (!nam) {
        nam = new QNetworkAccessManager(QCoreApplication::instance());
        nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    return nam;
}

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

void deliver(QNetworkReply* reply, const Transfer& t)
{
    std::uint32_t status = 0;
    QByteArray headers;
    QByteArray body;
    const QNetworkReply::NetworkError e = reply->error();
    const bool complete = !t.timedOut
        && (!transportFailed(e) || (t.capped && e == QNetworkReply::OperationCanceledError));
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
        body = t.body;
    }
    headers += '\0';

    FetchResult result{t.id, status, std::uint32_t(body.size()), headers.constData(),
                       body.constData()};
    Event event(EventFetchDone, &result);
    event.process();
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

    QNetworkRequest request(address);
    request.setRawHeader("User-Agent", "Wenlo/" WENLO_VERSION);
    if (headers)
        addRequestHeaders(&request, headers);
    if (body && !request.hasRawHeader("Content-Type"))
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkReply* reply
        = body ? manager()->post(request, QByteArray(body)) : manager()->get(request);

    auto transfer = std::make_shared<Transfer>();
    transfer->id = nextId();

    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply, transfer] {
        transfer->timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, transfer] {
        const qint64 room = qint64(FetchBodyCap) - transfer->body.size();
        if (room > 0)
            transfer->body += reply->read(room);
        if (reply->bytesAvailable() > 0 && !transfer->capped) {
            // More than we keep: the rest is not wanted.
            transfer->capped = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, deadline, transfer] {
        deadline->stop();
        reply->disconnect();
        if (!transfer->capped && !transfer->timedOut) {
            const qint64 room = qint64(FetchBodyCap) - transfer->body.size();
            if (room > 0)
                transfer->body += reply->read(room);
        }
        deliver(reply, *transfer);
        reply->deleteLater();
    });
    deadline->start(g_timeout);
    return transfer->id;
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
