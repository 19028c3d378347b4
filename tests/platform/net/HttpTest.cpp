#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <thread>

#include "platform/net/Http.h"
#include "platform/net/TestHttpServer.h"
#include "platform/net/TestTlsServer.h"

namespace kd {
// Readable failure messages.
void PrintTo(HttpResult r, std::ostream* os) { *os << ToString(r); }
}  // namespace kd

using namespace kd;
using Clock = std::chrono::steady_clock;

namespace {

// Waits for the request to finish; returns the seconds it took from `start`.
double WaitDone(const HttpRequest& r, Clock::time_point start, double limitSeconds = 10.0) {
    while (!r.isDone() && Clock::now() - start < std::chrono::duration<double>(limitSeconds)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class HttpTest : public ::testing::Test {
protected:
    void TearDown() override { Http::Shutdown(); }
    test::TestHttpServer server;
};

}  // namespace

TEST_F(HttpTest, AnswersByStatus) {
    struct Case {
        const char* path;
        HttpResult result;
        long code;
        const char* body;
    } cases[] = {
        {"/204", HttpResult::Success, 204, ""},
        {"/200", HttpResult::Success, 200, "hello"},
        {"/301", HttpResult::Success, 301, ""},  // reported, not followed
        {"/404", HttpResult::ProtocolError, 404, "missing"},
        {"/garbage", HttpResult::ProtocolError, 0, ""},
    };
    for (const Case& c : cases) {
        auto r = Http::Get(server.Url(c.path), 1);
        WaitDone(*r, Clock::now());
        ASSERT_TRUE(r->isDone()) << c.path;
        EXPECT_EQ(r->result(), c.result) << c.path << ": " << r->error();
        EXPECT_EQ(r->responseCode(), c.code) << c.path;
        EXPECT_EQ(r->text(), c.body) << c.path;
        EXPECT_EQ(r->error().empty(), c.result == HttpResult::Success) << c.path << ": " << r->error();
        EXPECT_EQ(r->progress(), 1.0f);
    }
    // One request per case: the 301 did not make a second request for /200.
    EXPECT_EQ(server.requests().size(), std::size(cases));
}

// One request asked again and again (the connectivity check's way): each answer is its own,
// with nothing left over from the one before (body, status, error), on the client's kept
// transfers; and a request still in flight is not restarted.
TEST_F(HttpTest, ARequestAskedAgainGivesEachAnswerAlone) {
    struct Case {
        const char* path;
        HttpResult result;
        long code;
        const char* body;
    } cases[] = {
        {"/200", HttpResult::Success, 200, "hello"},         {"/204", HttpResult::Success, 204, ""},
        {"/404", HttpResult::ProtocolError, 404, "missing"}, {"/204", HttpResult::Success, 204, ""},
        {"/garbage", HttpResult::ProtocolError, 0, ""},      {"/200", HttpResult::Success, 200, "hello"},
    };
    std::shared_ptr<HttpRequest> r = Http::Get(server.Url("/200"), 1);
    WaitDone(*r, Clock::now());
    for (const Case& c : cases) {
        ASSERT_TRUE(Http::GetInto(r, server.Url(c.path), 1)) << c.path;
        // The transfer thread may already have finished a quick local answer: the request is
        // either on its way or holds this answer, never the one before.
        const HttpResult now = r->result();
        EXPECT_TRUE(now == HttpResult::InProgress || now == c.result) << c.path << ": " << ToString(now);
        WaitDone(*r, Clock::now());
        ASSERT_TRUE(r->isDone()) << c.path;
        EXPECT_EQ(r->url(), server.Url(c.path));
        EXPECT_EQ(r->result(), c.result) << c.path << ": " << r->error();
        EXPECT_EQ(r->responseCode(), c.code) << c.path;
        EXPECT_EQ(r->text(), c.body) << c.path;
        EXPECT_EQ(r->error().empty(), c.result == HttpResult::Success) << c.path << ": " << r->error();
    }
    EXPECT_EQ(server.requests().size(), std::size(cases) + 1);

    ASSERT_TRUE(Http::GetInto(r, server.Url("/silent"), 5));
    EXPECT_FALSE(Http::GetInto(r, server.Url("/204"), 1));  // in flight: left alone
    EXPECT_EQ(r->url(), server.Url("/silent"));
    EXPECT_FALSE(Http::GetInto(nullptr, server.Url("/204"), 1));
    // A bad address fails at once, as with Get.
    Http::Shutdown();
    ASSERT_TRUE(r->isDone());
    ASSERT_TRUE(Http::GetInto(r, "ftp://127.0.0.1/", 1));
    EXPECT_EQ(r->result(), HttpResult::ConnectionError);
    EXPECT_FALSE(r->error().empty());
}

TEST_F(HttpTest, SchemeIsCaseInsensitive) {
    auto r = Http::Get("HTTP://127.0.0.1:" + std::to_string(server.port()) + "/204", 1);
    WaitDone(*r, Clock::now());
    EXPECT_EQ(r->result(), HttpResult::Success) << r->error();
    EXPECT_EQ(r->responseCode(), 204);
}

TEST_F(HttpTest, ServerThatNeverAnswersTimesOut) {
    auto start = Clock::now();
    auto r = Http::Get(server.Url("/silent"), 1);
    EXPECT_FALSE(r->isDone());
    EXPECT_EQ(r->result(), HttpResult::InProgress);
    double took = WaitDone(*r, start);
    EXPECT_EQ(r->result(), HttpResult::TimedOut) << r->error();
    EXPECT_EQ(r->responseCode(), 0);
    EXPECT_FALSE(r->error().empty());
    EXPECT_GE(took, 0.9);
    EXPECT_LT(took, 2.0);
}

TEST_F(HttpTest, SlowRequestDoesNotHoldUpAnother) {
    auto silent = Http::Get(server.Url("/silent"), 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto start = Clock::now();
    auto quick = Http::Get(server.Url("/204"), 5);
    double took = WaitDone(*quick, start);
    EXPECT_EQ(quick->responseCode(), 204);
    EXPECT_LT(took, 1.0);
    EXPECT_FALSE(silent->isDone());
}

TEST_F(HttpTest, ConnectionRefused) {
    auto start = Clock::now();
    auto r = Http::Get("http://127.0.0.1:" + std::to_string(test::TestHttpServer::ClosedPort()) + "/", 1);
    double took = WaitDone(*r, start);
    EXPECT_EQ(r->result(), HttpResult::ConnectionError);
    EXPECT_EQ(r->responseCode(), 0);
    EXPECT_FALSE(r->error().empty());
    EXPECT_LT(took, 0.9);  // refused at once, not by the time-out
}

// A request goes only to the address it names: proxy settings in the environment are never
// followed, so with one pointing at a closed port the local endpoint still answers.
TEST_F(HttpTest, ProxyVariablesOfTheEnvironmentAreIgnored) {
    std::string proxy = "http://127.0.0.1:" + std::to_string(test::TestHttpServer::ClosedPort());
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    for (const char* variable : {"http_proxy", "ALL_PROXY", "all_proxy"}) {
        setenv(variable, proxy.c_str(), 1);
        auto r = Http::Get(server.Url("/204"), 2);
        WaitDone(*r, Clock::now());
        unsetenv(variable);
        EXPECT_EQ(r->result(), HttpResult::Success) << variable << ": " << r->error();
        EXPECT_EQ(r->responseCode(), 204) << variable;
    }
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(HttpTest, UntrustedCertificateIsRejected) {
    test::TestTlsServer tls;
    auto r = Http::Get(tls.Url("/204"), 1);
    WaitDone(*r, Clock::now());
    EXPECT_EQ(r->result(), HttpResult::ConnectionError) << r->error();
    EXPECT_EQ(r->responseCode(), 0);
    EXPECT_NE(r->error().find("certificate"), std::string::npos) << r->error();
    EXPECT_EQ(tls.connections(), 1);  // it got as far as the server
}

TEST_F(HttpTest, RefusesOtherAddressesAtOnce) {
    for (const char* url : {"", "ftp://127.0.0.1/x", "file:///etc/passwd", "javascript:alert(1)", "127.0.0.1/204",
                            "http://127.0.0.1/a\nb", "http://127.0.0.1/a b", "http://"}) {
        auto r = Http::Get(url, 1);
        ASSERT_TRUE(r->isDone()) << url;
        EXPECT_EQ(r->result(), HttpResult::ConnectionError) << url;
        EXPECT_EQ(r->responseCode(), 0) << url;
        EXPECT_FALSE(r->error().empty()) << url;
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpTest, ShutdownAbortsRequestInFlightPromptly) {
    auto r = Http::Get(server.Url("/silent"), 30);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto start = Clock::now();
    Http::Shutdown();
    double took = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_LT(took, 1.5);
    ASSERT_TRUE(r->isDone());
    EXPECT_EQ(r->result(), HttpResult::ConnectionError);
    EXPECT_NE(r->error().find("shut down"), std::string::npos) << r->error();

    // The client starts again on the next request.
    auto again = Http::Get(server.Url("/200"), 1);
    WaitDone(*again, Clock::now());
    EXPECT_EQ(again->text(), "hello");
}

TEST_F(HttpTest, ResponderAnswersInsteadOfTheNetwork) {
    std::string seen;
    Http::SetResponderForTests([&](const std::string& url, int timeout) {
        seen = url + " " + std::to_string(timeout);
        return HttpFakeResponse{HttpResult::Success, 204, "", ""};
    });
    auto r = Http::Get("https://probe.test/generate_204", 0);
    auto bad = Http::Get("ftp://probe.test/", 3);
    Http::SetResponderForTests(nullptr);
    ASSERT_TRUE(r->isDone());
    EXPECT_EQ(r->responseCode(), 204);
    EXPECT_EQ(seen, "https://probe.test/generate_204 1");   // the time-out is at least 1 s
    EXPECT_EQ(bad->result(), HttpResult::ConnectionError);  // still refused before the responder
}
