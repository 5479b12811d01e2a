// SPDX-License-Identifier: MIT
// The proxy a request of fetch() goes through, chosen from the environment the way command
// line tools read it:
//   - http addresses use http_proxy; https addresses use https_proxy (or HTTPS_PROXY), and
//     http_proxy where neither is set. The upper-case HTTP_PROXY is not read: a CGI program
//     is given one from a request header of whoever calls it.
//   - A proxy is "[http://][user[:password]@]host[:port]", port 8080 when none is given.
//   - no_proxy (or NO_PROXY) lists, separated by commas or spaces, the hosts reached
//     directly: "*" for all, a domain (with or without a leading "." or "*.") for itself and
//     every name under it, an address, or a network as "address/prefix length".
//   - Loopback hosts (localhost, names under it, loopback addresses) are always reached
//     directly.
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

namespace Wenlo {

struct ProxyRoute {
    enum Kind {
        Direct,
        Http, // through the HTTP proxy at host:port
        Unusable, // a proxy is set but cannot be used: `problem` says why
    };
    Kind kind = Direct;
    QString host;
    quint16 port = 0;
    // "Basic ..." for the Proxy-Authorization line when the proxy names a user, else empty.
    QByteArray authorization;
    // For Unusable: the variable and what is wrong with it. Never holds its credentials.
    QString problem;
};

ProxyRoute proxyFor(const QUrl& address,
                    const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

} // namespace Wenlo
