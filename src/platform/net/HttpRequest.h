#pragma once
// One HTTP GET started by Http::Get. The HTTP worker thread fills in the outcome and then completes
// the operation; the main thread reads the outcome once isDone() is true. Before that every
// accessor returns its empty value (result InProgress, code 0, empty texts).
#include <string>
#include <string_view>

#include "platform/scene/AsyncOperation.h"

namespace kd {

enum class HttpResult {
    InProgress,
    Success,          // the server answered with a status below 400 (a 301 is a success with code 301)
    ConnectionError,  // no answer: refused, unreachable, name not found, certificate rejected, bad URL
    ProtocolError,    // the server answered with a status of 400 or more, or with something that is not HTTP
    TimedOut,         // no complete answer within the request's time-out
};

const char* ToString(HttpResult result);

class HttpRequest : public AsyncOperation {
public:
    HttpRequest(std::string url, int timeoutSeconds) : url_(std::move(url)), timeoutSeconds_(timeoutSeconds) {}

    const std::string& url() const { return url_; }
    int timeoutSeconds() const { return timeoutSeconds_; }

    HttpResult result() const { return isDone() ? result_ : HttpResult::InProgress; }
    // The HTTP status of the answer; 0 when no answer arrived.
    long responseCode() const { return isDone() ? responseCode_ : 0; }
    // Empty on success; otherwise one line saying what went wrong.
    const std::string& error() const { return isDone() ? error_ : Empty(); }
    // The body of the answer (also for error statuses).
    const std::string& text() const { return isDone() ? text_ : Empty(); }
    bool succeeded() const { return result() == HttpResult::Success; }

    // Sets the outcome and completes the operation. Called once, by the HTTP client.
    void Finish(HttpResult result, long responseCode, std::string error, std::string text);

    // The HTTP client's side of a request asked again (Http::GetInto): the address and time-out
    // are set again and the outcome emptied, keeping the texts' storage; the client writes the
    // answer into body() while the request runs, then FinishKeepingBody completes it.
    void Restart(const std::string& url, int timeoutSeconds);
    std::string& body() { return text_; }
    void FinishKeepingBody(HttpResult result, long responseCode, std::string_view error);

private:
    static const std::string& Empty();

    std::string url_;
    int timeoutSeconds_;
    HttpResult result_ = HttpResult::InProgress;
    long responseCode_ = 0;
    std::string error_;
    std::string text_;
};

}  // namespace kd
