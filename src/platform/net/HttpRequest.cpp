/*
 * Moves a request between in flight and done: the two finishing calls store an outcome and then
 * complete the operation, while a restart empties the outcome and rearms it.
 */
#include "platform/net/HttpRequest.h"

namespace kd {

const char* ToString(HttpResult result) {
    switch (result) {
        case HttpResult::InProgress:
            return "InProgress";
        case HttpResult::Success:
            return "Success";
        case HttpResult::ConnectionError:
            return "ConnectionError";
        case HttpResult::ProtocolError:
            return "ProtocolError";
        case HttpResult::TimedOut:
            return "TimedOut";
    }
    return "Unknown";
}

void HttpRequest::Finish(HttpResult result, long responseCode, std::string error, std::string text) {
    // The first outcome stands: a second finish changes nothing, here and in FinishKeepingBody.
    if (isDone()) return;
    result_ = result;
    responseCode_ = responseCode;
    error_ = std::move(error);
    text_ = std::move(text);
    Complete();  // publishes the fields above to readers that see isDone()
}

void HttpRequest::Restart(const std::string& url, int timeoutSeconds) {
    url_ = url;  // assigned into the storage it has
    timeoutSeconds_ = timeoutSeconds;
    result_ = HttpResult::InProgress;
    responseCode_ = 0;
    error_.clear();
    text_.clear();
    Rearm();
}

void HttpRequest::FinishKeepingBody(HttpResult result, long responseCode, std::string_view error) {
    // text_ is left alone, since the client has already written the answer into it through body().
    if (isDone()) return;
    result_ = result;
    responseCode_ = responseCode;
    error_.assign(error);
    Complete();
}

// Gives the accessors something to return by reference while the request is not done.
const std::string& HttpRequest::Empty() {
    static const std::string empty;
    return empty;
}

}  // namespace kd
