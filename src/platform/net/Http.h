#pragma once
// HTTP GET over libcurl on one worker thread that runs every transfer at once (libcurl's multi
// interface), so a slow server never holds up another request. The caller keeps the returned
// request and waits for isDone() (a sequence can await it as an AsyncOperation).
//
// Rules the client keeps: only http and https addresses (anything else fails at once); certificates
// are checked; redirects are not followed (a 301 is reported as 301); every request has a
// time-out of at least one second; Shutdown() aborts what is in flight and joins the worker
// promptly, even while a server holds a connection open without answering.
#include <functional>
#include <memory>
#include <string>

#include "platform/net/HttpRequest.h"

namespace kd {

// What a test's stand-in for the network answers to a request.
struct HttpFakeResponse {
    HttpResult result = HttpResult::Success;
    long responseCode = 200;
    std::string text;
    std::string error;
};

class Http {
public:
    // Starts a GET of url. timeoutSeconds below 1 is raised to 1. A bad or unsupported address
    // gives a request that is already done with a ConnectionError and an error text.
    static std::shared_ptr<HttpRequest> Get(const std::string& url, int timeoutSeconds);
    // The same in a request that is done, reusing its storage and the client's, so that a check
    // asked every few seconds allocates nothing once its buffers are sized. False, changing
    // nothing, while the request is still in flight.
    static bool GetInto(const std::shared_ptr<HttpRequest>& request, const std::string& url, int timeoutSeconds);

    // Aborts every request in flight (each completes with a ConnectionError) and joins the
    // worker. A later Get starts a fresh worker. Also run at program exit.
    static void Shutdown();

    // Largest body kept; a longer answer fails with a ProtocolError.
    static constexpr size_t kMaxBodyBytes = 16u * 1024u * 1024u;

    // Tests and headless runs: when set, Get answers valid http/https requests from this function
    // at once instead of going to the network. nullptr restores the network.
    using Responder = std::function<HttpFakeResponse(const std::string& url, int timeoutSeconds)>;
    static void SetResponderForTests(Responder responder);
};

}  // namespace kd
