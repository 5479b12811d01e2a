// SPDX-License-Identifier: MIT
// HTTP requests of the host: started by plug-ins, completed later by EventFetchDone.
#pragma once

#include "wenlocore/export.h"

#include <cstdint>
#include <string>

namespace Wenlo {

class Client;

// The payload of EventFetchDone. The record and the texts it points to belong to the host
// and live only for the length of the broadcast.
struct FetchResult {
    std::uint32_t id; // what fetch() returned for the request
    std::uint32_t status; // the HTTP status; 0 when the transfer failed or timed out
    std::uint32_t bodySize; // bytes at `body`
    // The reply's header lines, "Name: value", each ended by a NUL byte; an empty line (a NUL
    // byte at the start of a line) ends the block. Only the empty line when status is 0.
    const char* headers;
    // The start of the reply body, at most FetchBodyCap bytes, followed by a NUL byte.
    const char* body;
};

// No more of a reply body is kept; a transfer that goes beyond it is stopped there and
// completes with what it has.
constexpr std::uint32_t FetchBodyCap = 64 * 1024;

// Starts an HTTP request for an http or https address and returns at once. The result is a
// non-zero id; EventFetchDone with that id follows later on the GUI thread, exactly once.
// Redirects are not followed: a 3xx reply is delivered as it came. The proxy of the
// environment, if any, is used (see proxyProblem()); the time-out covers the name look-up. `body`
// null makes a GET, otherwise a POST of that text. `headers` holds extra request header lines
// ("Name: value") separated by line breaks, or is null. `client` is the protocol client on whose
// behalf the request runs; this host has no per-client network settings, so it may be null. Returns
// 0 (and nothing follows) for a missing or malformed address or another scheme.
WENLOCORE_EXPORT std::uint32_t fetch(Client* client, const char* url, const char* body,
                                     const char* headers);

// What is wrong with the proxy that a request for `url` would go through (http_proxy,
// https_proxy and no_proxy of the environment), or empty when nothing is. A request that
// such a proxy applies to fails: it is not sent around the proxy.
WENLOCORE_EXPORT std::string proxyProblem(const char* url);

// A transfer that has not completed this long after its start is stopped and delivered with
// status 0, so that no request stays open for ever. Applies to requests started afterwards.
WENLOCORE_EXPORT void setFetchTimeout(int ms);
WENLOCORE_EXPORT int fetchTimeout();
constexpr int DefaultFetchTimeout = 30000;

// The host name of the update service with an optional ":port" ("host", "host:8080",
// "[::1]:8080"): the override of this run when one is set, else the host setting
// "UpdateHost" when it has that form, else the built-in default.
WENLOCORE_EXPORT std::string updateHost();
// Sets the override of this run (the command line's choice, not saved); empty removes it.
// Text of another form leaves it unchanged and gives false.
WENLOCORE_EXPORT bool setUpdateHost(const std::string& hostAndPort);
WENLOCORE_EXPORT bool isHostAndPort(const std::string& text);
constexpr char UpdateHostSetting[] = "UpdateHost";

} // namespace Wenlo
