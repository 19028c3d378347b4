#pragma once
// A tiny HTTP server on 127.0.0.1 with an ephemeral port, for the HTTP client's tests. It answers
// by path: /204, /200 (body "hello"), /301 (to /200), /404 (body "missing"), /garbage (not HTTP),
// and /silent (accepts, reads the request, never answers; the connection stays open until the
// server stops).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/LoopbackListener.h"

namespace kd::test {

class TestHttpServer {
public:
    TestHttpServer() {
        thread_ = std::thread([this] { Serve(); });
    }
    ~TestHttpServer() {
        listener_.Stop();
        thread_.join();
        for (int fd : held_) ::close(fd);
    }

    int port() const { return port_; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    // Request lines seen so far ("GET /204 HTTP/1.1").
    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    // A port on 127.0.0.1 where nothing listens (connections are refused).
    static int ClosedPort() {
        int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
        ::close(s);
        return ntohs(a.sin_port);
    }

private:
    void Serve() {
        for (int c; (c = listener_.Accept()) >= 0;) Handle(c);
    }

    void Handle(int c) {
        std::string request;
        char buf[1024];
        while (request.find("\r\n\r\n") == std::string::npos) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) break;
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            request.append(buf, static_cast<size_t>(n));
        }
        std::string line = request.substr(0, request.find("\r\n"));
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(line);
        }
        std::string path = line.size() > 4 ? line.substr(4, line.find(' ', 4) - 4) : "";
        std::string answer;
        if (path == "/204") {
            answer = "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n";
        } else if (path == "/200") {
            answer = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello";
        } else if (path == "/301") {
            answer =
                "HTTP/1.1 301 Moved Permanently\r\nLocation: /200\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        } else if (path == "/404") {
            answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 7\r\nConnection: close\r\n\r\nmissing";
        } else if (path == "/garbage") {
            answer = "this is not an HTTP answer\r\n\r\n";
        } else if (path == "/silent") {
            held_.push_back(c);  // never answered, closed when the server stops
            return;
        } else {
            answer = "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        }
        [[maybe_unused]] auto n = ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::shutdown(c, SHUT_WR);
        ::close(c);
    }

    LoopbackListener listener_{16};
    const int port_ = listener_.port();
    std::thread thread_;
    std::vector<int> held_;  // server thread only, then the destructor
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
};

}  // namespace kd::test
