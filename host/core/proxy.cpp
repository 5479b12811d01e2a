// SPDX-License-Identifier: MIT
#include "proxy.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace Wenlo {

namespace {

QString withoutTrailingDot(QString host)
{
    if (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    return host.toLower();
}

bool isLoopback(const QString& host)
{
    const QString name = withoutTrailingDot(host);
    if (name == QLatin1String("localhost") || name.startsWith(QLatin1String("localhost."))
        || name.endsWith(QLatin1String(".localhost")))
        return true;
    const QHostAddress address(name);
    return !address.isNull() && address.isLoopback();
}

bool listedInNoProxy(const QString& host, const QString& list)
{
    const QString name = withoutTrailingDot(host);
    const QHostAddress address(name);
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    for (QString entry : list.split(separators, Qt::SkipEmptyParts)) {
        if (entry == QLatin1String("*"))
            return true;
        if (entry.startsWith(QLatin1Char('[')) && entry.endsWith(QLatin1Char(']')))
            entry = entry.mid(1, entry.size() - 2);
        if (!address.isNull()) {
            if (entry.contains(QLatin1Char('/'))) {
                const QPair<QHostAddress, int> net = QHostAddress::parseSubnet(entry);
                if (!net.first.isNull() && address.isInSubnet(net))
                    return true;
            } else if (QHostAddress(entry) == address) {
                return true;
            }
            continue;
        }
        if (entry.startsWith(QLatin1String("*.")))
            entry.remove(0, 2);
        else if (entry.startsWith(QLatin1Char('.')))
            entry.remove(0, 1);
        entry = withoutTrailingDot(entry);
        if (!entry.isEmpty() && (name == entry || name.endsWith(QLatin1Char('.') + entry)))
            return true;
    }
    return false;
}

} // namespace

ProxyRoute proxyFor(const QUrl& address, const QProcessEnvironment& env)
{
    ProxyRoute route;
    const QString host = address.host();
    if (isLoopback(host))
        return route;
    const QString noProxy = env.contains(QStringLiteral("no_proxy"))
        ? env.value(QStringLiteral("no_proxy"))
        : env.value(QStringLiteral("NO_PROXY"));
    if (listedInNoProxy(host, noProxy))
        return route;

    QString variable;
    if (address.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
        for (const char* name : {"https_proxy", "HTTPS_PROXY"}) {
            if (!env.value(QLatin1String(name)).trimmed().isEmpty()) {
                variable = QLatin1String(name);
                break;
            }
        }
    }
    if (variable.isEmpty())
        variable = QStringLiteral("http_proxy");
    QString text = env.value(variable).trimmed();
    if (text.isEmpty())
        return route;

    if (!text.contains(QLatin1String("://")))
        text.prepend(QLatin1String("http://"));
    const QUrl proxy(text, QUrl::StrictMode);
    route.kind = ProxyRoute::Unusable;
    if (!proxy.isValid() || proxy.host().isEmpty()) {
        route.problem = QStringLiteral("%1 is not a proxy address").arg(variable);
        return route;
    }
    if (proxy.scheme().toLower() != QLatin1String("http")) {
        route.problem = QStringLiteral("%1 names a %2 proxy; only HTTP proxies are used")
                            .arg(variable, proxy.scheme());
        return route;
    }
    const int port = proxy.port(8080);
    if (port <= 0) {
        route.problem = QStringLiteral("%1 has no usable port").arg(variable);
        return route;
    }
    route.kind = ProxyRoute::Http;
    route.host = proxy.host();
    route.port = quint16(port);
    if (!proxy.userName().isEmpty() || !proxy.password().isEmpty()) {
        const QByteArray credentials = proxy.userName().toUtf8() + ':' + proxy.password().toUtf8();
        route.authorization = "Basic " + credentials.toBase64();
    }
    return route;
}

} // namespace Wenlo
