#pragma once
// A listening socket on 127.0.0.1 with an ephemeral port for the test servers, with a way to stop
// the thread that waits for connections on it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kd::test {

class LoopbackListener {
public:
    explicit LoopbackListener(int backlog) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_, backlog);
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        if (::pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
    }
    ~LoopbackListener() {
        ::close(listen_);
        ::close(wake_[0]);
        ::close(wake_[1]);
    }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int port() const { return port_; }

    // Waits for the next connection and gives it; -1 once Stop was called.
    int Accept() {
        while (true) {
            pollfd fds[2] = {{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents != 0) return -1;
            if ((fds[0].revents & POLLIN) == 0) continue;
            int c = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) return c;
        }
    }
    // Makes Accept return -1, now or at its next call.
    void Stop() {
        char c = 'x';
        [[maybe_unused]] auto n = ::write(wake_[1], &c, 1);
    }

private:
    int listen_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};
};

}  // namespace kd::test
