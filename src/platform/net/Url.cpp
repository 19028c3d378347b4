/*
 * Checks an address against a short list of schemes, starts the opener program with it as a child
 * process and collects the child's exit on a detached thread. Open and IsAllowed share one check,
 * so they agree on what is accepted. The opener's name is the only shared state; it sits behind a
 * mutex and is copied out before the spawn, so the lock is not held while a process starts.
 */
#include "platform/net/Url.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/base/Log.h"

extern char** environ;

namespace kd {
namespace {

constexpr const char* kDefaultOpener = "xdg-open";

std::mutex& OpenerMutex() {
    static std::mutex m;
    return m;
}
std::string& Opener() {
    static std::string opener = kDefaultOpener;
    return opener;
}

// The address as it may appear in a log line: control characters and anything past 200 bytes
// do not reach the log.
std::string Printable(const std::string& url) {
    std::string out;
    for (char c : url) {
        // Tested before each byte is added, and an escape such as \x0a takes four, so up to 203
        // bytes can stand before the dots.
        if (out.size() >= 200) {
            out += "...";
            break;
        }
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            out += fmt::format("\\x{:02x}", u);
        } else {
            out += c;
        }
    }
    return out;
}

// prefix must be in lower case, since only s is folded.
bool StartsWithNoCase(const std::string& s, const char* prefix) {
    size_t n = std::strlen(prefix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    }
    return true;
}

// Returns null when the address is accepted, otherwise the reason for the log.
const char* RefusalReason(const std::string& url) {
    if (url.empty()) return "empty address";
    for (char c : url) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return "address contains a control character";
    }
    for (const char* prefix : {"http://", "https://", "market://"}) {
        if (StartsWithNoCase(url, prefix)) {
            return url.size() > std::strlen(prefix) ? nullptr : "address has nothing after its scheme";
        }
    }
    return "only http, https and market addresses are opened";
}

}  // namespace

bool Url::IsAllowed(const std::string& url) { return RefusalReason(url) == nullptr; }

bool Url::Open(const std::string& url) {
    if (const char* reason = RefusalReason(url)) {
        Log::Warning("Url::Open refused \"{}\": {}", Printable(url), reason);
        return false;
    }
    std::string opener;
    {
        std::lock_guard lock(OpenerMutex());
        opener = Opener();
    }

    // The child gets a clean signal state, stdin from /dev/null and none of our other files.
    posix_spawn_file_actions_t files;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&files);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    // Closes descriptors from 3 up; 1 and 2 stay, so the opener's output goes where ours does.
    posix_spawn_file_actions_addclosefrom_np(&files, 3);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    // Without these flags the mask and the default set prepared above would be ignored.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // argv needs writable character pointers, hence a copy of the address.
    std::string address = url;
    std::array<char*, 3> argv = {opener.data(), address.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, opener.c_str(), &files, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    // posix_spawnp returns the error number itself, so errno is not consulted.
    if (rc != 0) {
        Log::Warning("Url::Open could not start {} for \"{}\": {}", opener, Printable(url), std::strerror(rc));
        return false;
    }
    // A browser opener may run for as long as the browser does; collect its exit without waiting here.
    std::thread([pid] {
        int status = 0;
        // Tried again when a signal interrupts the wait; an uncollected child would remain as a
        // zombie.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }).detach();
    return true;
}

void Url::SetOpenerForTests(const std::string& program) {
    std::lock_guard lock(OpenerMutex());
    Opener() = program.empty() ? kDefaultOpener : program;
}

}  // namespace kd
