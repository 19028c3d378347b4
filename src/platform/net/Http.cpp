/*
 * Fetches http and https addresses through libcurl on one background thread and reports each
 * outcome in the HttpRequest it was asked with. An address is checked first; then a test
 * responder, if set, answers on the calling thread, or the request is queued for the worker, which
 * starts on the first submission. The worker turns queued requests into transfers, drives them
 * with one multi handle and finishes each request when its transfer ends. On a stop it finishes
 * the transfers it still holds as aborted, and a later submission starts it again.
 */
#include "platform/net/Http.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <thread>
#include <vector>

namespace kd {
namespace {

// Longest single wait of the worker. New requests and Stop cut it short with a wakeup, so it does
// not delay them.
constexpr long kPollMilliseconds = 1000;

// Set while the worker is being stopped; every transfer's progress callback then aborts it.
std::atomic<bool> g_stopping{false};

std::mutex& ResponderMutex() {
    static std::mutex m;
    return m;
}
Http::Responder& CurrentResponder() {
    static Http::Responder r;
    return r;
}

std::string LowerAscii(std::string s) {
    // The cast is needed because std::tolower is undefined for negative values, which a plain char
    // above 0x7f can be.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Empty when url may be fetched, else why not.
std::string CheckUrl(const std::string& url) {
    if (url.empty()) return "empty address";
    for (char c : url) {
        auto u = static_cast<unsigned char>(c);
        // Refuses 0x00 to 0x1f and 0x7f, line breaks and tabs included. Bytes from 0x80 up pass,
        // as the comparison is unsigned.
        if (u < 0x20 || u == 0x7f) return "address contains a control character";
    }
    size_t colon = url.find(':');
    std::string scheme = colon == std::string::npos ? std::string() : LowerAscii(url.substr(0, colon));
    if (scheme != "http" && scheme != "https") {
        return scheme.empty() ? "address has no scheme (only http and https are fetched)"
                              : "unsupported scheme '" + scheme + "' (only http and https are fetched)";
    }
    CURLU* parsed = curl_url();
    if (parsed == nullptr) return "out of memory parsing the address";
    CURLUcode rc = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0);
    curl_url_cleanup(parsed);
    if (rc != CURLUE_OK) return std::string("bad address: ") + curl_url_strerror(rc);
    return {};
}

// One transfer in flight. Finished transfers are kept (with their libcurl handle) for the next
// request, so a request asked again and again allocates nothing on this side either.
struct Transfer {
    std::shared_ptr<HttpRequest> request;
    // Not freed when a Transfer is destroyed, so code that drops one must call curl_easy_cleanup
    // itself.
    CURL* easy = nullptr;
    // Set by WriteBody, because libcurl's result alone would only say that writing failed.
    bool tooLarge = false;
    // libcurl holds pointers to this buffer and to the Transfer, so a Transfer must keep its
    // address; the lists therefore store unique_ptrs.
    char errorBuffer[CURL_ERROR_SIZE] = {};
};

// The answer goes straight into the request's own text (nobody reads it before it is done).
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    std::string& body = t->request->body();
    // Checked before appending, so the text stays within the limit: an answer of exactly
    // kMaxBodyBytes passes, one byte more stops the transfer.
    if (body.size() + n > Http::kMaxBodyBytes) {
        t->tooLarge = true;
        return 0;  // makes libcurl stop with a write error
    }
    body.append(data, n);
    return n;
}

int OnProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
    if (g_stopping.load(std::memory_order_acquire)) return 1;  // abort the transfer
    auto* t = static_cast<Transfer*>(user);
    // The total is 0 while the length is unknown, and progress is then left as it was. The cap
    // keeps a running transfer below 1: 50 of 200 bytes gives 0.25, 200 of 200 gives 0.99.
    if (dltotal > 0) {
        float p = static_cast<float>(static_cast<double>(dlnow) / static_cast<double>(dltotal));
        t->request->SetProgress(std::clamp(p, 0.0f, 0.99f));
    }
    return 0;
}

class HttpWorker {
public:
    static HttpWorker& Instance() {
        static HttpWorker worker;
        return worker;
    }
    ~HttpWorker() {
        // Must come first: it joins the thread, and Run moves its active transfers to spare_ on
        // the way out, so the loop below finds their handles too.
        Stop();
        for (auto& t : spare_) curl_easy_cleanup(t->easy);
    }

    void Submit(const std::shared_ptr<HttpRequest>& request) {
        // Held until after the wakeup, so Stop cannot free multi_ between queueing the request and
        // waking the worker.
        std::lock_guard lifecycle(lifecycleMutex_);
        if (!thread_.joinable()) {
            if (!Start()) {
                request->Finish(HttpResult::ConnectionError, 0, "the HTTP client could not start", "");
                return;
            }
        }
        {
            std::lock_guard lock(queueMutex_);
            incoming_.push_back(request);
        }
        // May be called from another thread. A wakeup sent while the worker is not polling makes
        // its next poll return at once, so it is not lost.
        curl_multi_wakeup(multi_);
    }

    void Stop() {
        std::lock_guard lifecycle(lifecycleMutex_);
        if (!thread_.joinable()) return;
        // Raised before the wakeup, otherwise the worker could wake, see no reason to leave and go
        // back to waiting.
        g_stopping.store(true, std::memory_order_release);
        curl_multi_wakeup(multi_);
        thread_.join();
        // Only after the join: the worker uses multi_ until Run returns, and Run takes the active
        // handles out of it first.
        curl_multi_cleanup(multi_);
        multi_ = nullptr;
        // Lowered again so that a worker started by a later Submit does not leave in its first
        // round.
        g_stopping.store(false, std::memory_order_release);
    }

private:
    bool Start() {
        static std::once_flag globalInit;
        static bool globalOk = false;
        // Runs once per process, however often the worker is restarted. A failure is remembered,
        // so later starts fail as well.
        std::call_once(globalInit, [] { globalOk = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
        if (!globalOk) return false;
        multi_ = curl_multi_init();
        if (multi_ == nullptr) return false;
        incoming_.reserve(8);
        fresh_.reserve(8);
        // Started last, because Run uses multi_ without a lock and needs it set.
        thread_ = std::thread([this] { Run(); });
        return true;
    }

    // Each round takes the queue, starts its requests, lets libcurl work, finishes what has ended
    // and then waits for activity or a wakeup.
    void Run() {
        while (true) {
            // Swapped, not moved: both lists keep their storage from one round to the next.
            fresh_.clear();
            {
                std::lock_guard lock(queueMutex_);
                fresh_.swap(incoming_);
            }
            if (g_stopping.load(std::memory_order_acquire)) {
                for (auto& r : fresh_) Abort(*r);
                fresh_.clear();
                break;
            }
            for (auto& r : fresh_) Begin(r);
            fresh_.clear();
            int running = 0;
            curl_multi_perform(multi_, &running);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
                // The handle and result are passed by value because End removes the handle from
                // multi_, after which msg is no longer valid.
                if (msg->msg == CURLMSG_DONE) End(msg->easy_handle, msg->data.result);
            }
            if (g_stopping.load(std::memory_order_acquire)) continue;  // take the exit path above
            curl_multi_poll(multi_, nullptr, 0, kPollMilliseconds, nullptr);
        }
        // libcurl reported no end for these transfers, so their requests are finished by hand;
        // otherwise callers would see them pending for ever. The handles go to spare_ for a
        // restarted worker or the destructor.
        for (auto& t : active_) {
            curl_multi_remove_handle(multi_, t->easy);
            Abort(*t->request);
            t->request.reset();
            spare_.push_back(std::move(t));
        }
        active_.clear();
    }

    static void Abort(HttpRequest& r) {
        r.Finish(HttpResult::ConnectionError, 0, "aborted: the HTTP client shut down", "");
    }

    void Begin(const std::shared_ptr<HttpRequest>& request) {
        std::unique_ptr<Transfer> t;
        if (!spare_.empty()) {
            t = std::move(spare_.back());
            spare_.pop_back();
            curl_easy_reset(t->easy);  // every option is set again below
            // curl_easy_reset touches only the handle. A leftover tooLarge or error text would
            // describe the previous request's failure as this one's.
            t->tooLarge = false;
            t->errorBuffer[0] = '\0';
        } else {
            t = std::make_unique<Transfer>();
            t->easy = curl_easy_init();
            if (t->easy == nullptr) {
                request->Finish(HttpResult::ConnectionError, 0, "could not create a transfer", "");
                return;
            }
        }
        t->request = request;
        CURL* e = t->easy;
        // Get and GetInto raise the timeout to at least 1 s, so a caller's 0 becomes 1000 ms here
        // and not 0, which libcurl takes as no limit on the total time.
        long timeoutMs = static_cast<long>(request->timeoutSeconds()) * 1000L;
        // The chain stops at the first failure and adds the handle to multi_ last, so when ok is
        // false the handle is in no multi handle and can be cleaned up directly.
        bool ok = curl_easy_setopt(e, CURLOPT_URL, request->url().c_str()) == CURLE_OK &&
                  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
                  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
                  // Only the address named: an empty proxy keeps libcurl from taking one from the
                  // environment (http_proxy, ALL_PROXY and the like).
                  curl_easy_setopt(e, CURLOPT_PROXY, "") == CURLE_OK &&
                  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
                  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, timeoutMs) == CURLE_OK &&
                  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs) == CURLE_OK &&
                  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
                  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
                  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &WriteBody) == CURLE_OK &&
                  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get()) == CURLE_OK &&
                  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
                  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &OnProgress) == CURLE_OK &&
                  curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get()) == CURLE_OK &&
                  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer) == CURLE_OK &&
                  curl_easy_setopt(e, CURLOPT_PRIVATE, t.get()) == CURLE_OK &&
                  curl_easy_setopt(e, CURLOPT_USERAGENT, "Kodrava") == CURLE_OK &&
                  curl_multi_add_handle(multi_, e) == CURLM_OK;
        if (!ok) {
            curl_easy_cleanup(e);
            request->Finish(HttpResult::ConnectionError, 0, "could not set up the transfer", "");
            return;
        }
        // Grows by eight places at a time: with 8 of 8 in use, room is made for 16.
        if (active_.capacity() == active_.size()) active_.reserve(active_.size() + 8);
        active_.push_back(std::move(t));
    }

    void End(CURL* easy, CURLcode code) {
        auto it = std::find_if(active_.begin(), active_.end(), [&](auto& t) { return t->easy == easy; });
        if (it == active_.end()) return;
        std::unique_ptr<Transfer> t = std::move(*it);
        active_.erase(it);

        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        // The handle has to leave multi_ before it goes to spare_, since one that is still added
        // cannot be added again for the next request.
        curl_multi_remove_handle(multi_, easy);
        // The request is let go before the transfer is kept for the next one.
        std::shared_ptr<HttpRequest> request = std::move(t->request);
        const bool tooLarge = t->tooLarge;
        // The buffer may be empty, and then the general text for the code is used. The view can
        // point into t, so Complete must run before t is reused.
        std::string_view detail =
            t->errorBuffer[0] != '\0' ? std::string_view(t->errorBuffer) : curl_easy_strerror(code);
        Complete(*request, code, status, tooLarge, detail);
        spare_.push_back(std::move(t));
    }

    static void Complete(HttpRequest& r, CURLcode code, long status, bool tooLarge, std::string_view detailView) {
        if (code == CURLE_OK) {
            // The transfer itself worked, so the status decides: 404 becomes a ProtocolError with
            // the text "HTTP status 404".
            if (status >= 400) {
                r.FinishKeepingBody(HttpResult::ProtocolError, status, "HTTP status " + std::to_string(status));
            } else {
                // Redirects are not followed, so a 301 also ends here, as a success carrying its
                // own status.
                r.FinishKeepingBody(HttpResult::Success, status, {});
            }
            return;
        }
        std::string detail(detailView);
        // Tested before the codes below, as the write error it causes would otherwise end up as a
        // ConnectionError.
        if (tooLarge) {
            r.Finish(HttpResult::ProtocolError, status,
                     "answer longer than " + std::to_string(Http::kMaxBodyBytes) + " bytes", "");
        } else if (code == CURLE_OPERATION_TIMEDOUT) {
            // The status is given as 0 even if the headers had already arrived when time ran out.
            r.Finish(HttpResult::TimedOut, 0, "timed out after " + std::to_string(r.timeoutSeconds()) + " s: " + detail,
                     "");
        } else if (code == CURLE_WEIRD_SERVER_REPLY || code == CURLE_HTTP2 || code == CURLE_HTTP2_STREAM ||
                   code == CURLE_BAD_CONTENT_ENCODING || code == CURLE_UNSUPPORTED_PROTOCOL) {
            // The scheme was checked before the transfer, so an unsupported protocol here is an
            // answer that is not HTTP (libcurl calls it HTTP/0.9).
            r.Finish(HttpResult::ProtocolError, 0, detail, "");
        } else if (code == CURLE_ABORTED_BY_CALLBACK) {
            // OnProgress asks for an abort only while the worker is being stopped, hence the
            // shutdown message.
            Abort(r);
        } else {
            // Takes whatever remains, such as failed name lookups, refused connections and
            // certificate errors.
            r.Finish(HttpResult::ConnectionError, 0, detail, "");
        }
    }

    // Taken before queueMutex_ where both are needed. Run locks only queueMutex_, because Stop
    // holds this one while joining the thread.
    std::mutex lifecycleMutex_;  // Start and Stop
    std::mutex queueMutex_;      // incoming_
    std::vector<std::shared_ptr<HttpRequest>> incoming_;
    std::thread thread_;
    CURLM* multi_ = nullptr;
    std::vector<std::shared_ptr<HttpRequest>> fresh_;  // worker thread only
    std::vector<std::unique_ptr<Transfer>> active_;    // worker thread only
    std::vector<std::unique_ptr<Transfer>> spare_;     // worker thread only (and the destructor)
};

}  // namespace

namespace {
void StartRequest(const std::shared_ptr<HttpRequest>& request) {
    std::string problem = CheckUrl(request->url());
    if (!problem.empty()) {
        request->Finish(HttpResult::ConnectionError, 0, problem, "");
        return;
    }
    // Copied under the lock but called outside it, so a responder may itself start a request or
    // replace the responder without deadlocking.
    Http::Responder responder;
    {
        std::lock_guard lock(ResponderMutex());
        responder = CurrentResponder();
    }
    if (responder) {
        HttpFakeResponse a = responder(request->url(), request->timeoutSeconds());
        request->Finish(a.result, a.responseCode, std::move(a.error), std::move(a.text));
        return;
    }
    HttpWorker::Instance().Submit(request);
}
}  // namespace

// The request may already be done on return: a refused address is reported in it, not by a null
// pointer.
std::shared_ptr<HttpRequest> Http::Get(const std::string& url, int timeoutSeconds) {
    auto request = std::make_shared<HttpRequest>(url, std::max(timeoutSeconds, 1));
    StartRequest(request);
    return request;
}

bool Http::GetInto(const std::shared_ptr<HttpRequest>& request, const std::string& url, int timeoutSeconds) {
    // The worker appends to the text of a request in flight, so it must not be restarted before it
    // is done. True means only that it was started again; a bad address still shows up in the
    // request.
    if (!request || !request->isDone()) return false;
    request->Restart(url, std::max(timeoutSeconds, 1));
    StartRequest(request);
    return true;
}

// Blocks until the worker thread has ended; does nothing when none is running.
void Http::Shutdown() { HttpWorker::Instance().Stop(); }

// Applies to requests started afterwards. An empty responder brings back real fetching.
void Http::SetResponderForTests(Responder responder) {
    std::lock_guard lock(ResponderMutex());
    CurrentResponder() = std::move(responder);
}

}  // namespace kd
