#include "platform/ads/LocalConnectivity.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/base/Log.h"

namespace kd::ads {
namespace {
struct Server {
    std::mutex lock;
    int fd = -1;
    int port = 0;
    std::atomic<bool> stop{false};
    std::thread thread;
    ~Server() {
        stop = true;
        if (thread.joinable()) thread.join();
        if (fd >= 0) close(fd);
    }
};
Server& S() {
    static Server s;
    return s;
}

void Serve(int fd) {
    while (!S().stop.load()) {
        pollfd p{fd, POLLIN, 0};
        // The 100 ms timeout lets an idle thread notice the stop flag; a blocking accept would
        // keep Stop() waiting.
        if (poll(&p, 1, 100) <= 0) continue;
        int c = accept(fd, nullptr, nullptr);
        if (c < 0) continue;
        char buf[1024];
        pollfd pc{c, POLLIN, 0};
        // A client that stays silent for 500 ms gets the 404. One byte is kept free for the
        // terminator.
        ssize_t n = poll(&pc, 1, 500) > 0 ? recv(c, buf, sizeof(buf) - 1, 0) : 0;
        buf[n > 0 ? n : 0] = 0;
        const char* reply = std::strncmp(buf, "GET /generate_204", 17) == 0
                                ? "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                                : "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        ssize_t sent = send(c, reply, std::strlen(reply), MSG_NOSIGNAL);
        (void)sent;
        close(c);
    }
}
}  // namespace

std::string LocalConnectivity::Url() {
    Server& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.fd < 0) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free one, which getsockname reads back for the URL.
        addr.sin_port = 0;
        socklen_t len = sizeof(addr);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd, 8) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            if (fd >= 0) close(fd);
            Log::Warning("The local connectivity endpoint could not be opened");
            return {};
        }
        s.fd = fd;
        s.port = ntohs(addr.sin_port);
        s.stop = false;
        s.thread = std::thread(Serve, fd);
    }
    return "http://127.0.0.1:" + std::to_string(s.port) + "/generate_204";
}

void LocalConnectivity::Stop() {
    Server& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.fd < 0) return;
    s.stop = true;
    // Joined before the close, so Serve never polls a closed descriptor.
    if (s.thread.joinable()) s.thread.join();
    close(s.fd);
    s.fd = -1;
}

}  // namespace kd::ads
