/*
 * Turns the argument list into Options, then tests the choices against each other and against the
 * file system. ParseOptions touches no files; CheckOptions and CheckDataFolder open real paths to
 * learn whether writing works, and remove what they created as a probe. Each function reports
 * failure by returning false with a message in error, stopping at the first problem.
 */
#include "platform/app/Options.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <system_error>

#include "platform/base/Printable.h"

namespace kd {
namespace {
// The whole string must be the number: from_chars skips no leading spaces, and the test against
// the end rejects "10x". A value too large for T fails through ec.
template <typename T>
bool ParseNumber(const std::string& s, T& out) {
    if (s.empty()) return false;
    const char* b = s.data();
    const char* e = s.data() + s.size();
    auto [p, ec] = std::from_chars(b, e, out);
    return ec == std::errc() && p == e;
}

}  // namespace

const char* OptionsUsage() {
    return "usage: kodrava [--headless] [--scene NAME] [--frames N] [--seconds S] [--seed N]\n"
           "               [--data-dir DIR] [--report FILE] [--script FILE] [--screenshot FILE] [--touch]\n";
}

// Options are written into o as they are met, so after a failure o may hold the earlier ones. A
// repeated option keeps its last value.
bool ParseOptions(const std::vector<std::string>& args, Options& o, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& v) -> bool {
            // A following word that starts with "--" counts as a missing value, so "--report
            // --touch" fails instead of naming a file "--touch". A single dash passes, which lets
            // "-5" reach the number checks and their clearer message.
            if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0) {
                error = "option " + Printable(a) + " needs a value";
                return false;
            }
            // Advancing the loop's own index keeps the value from being read as the next option.
            v = args[++i];
            return true;
        };
        std::string v;
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--touch") {
            o.touch = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--scene") {
            if (!value(o.scene)) return false;
        } else if (a == "--data-dir") {
            if (!value(o.dataDir)) return false;
        } else if (a == "--report") {
            if (!value(o.reportFile)) return false;
        } else if (a == "--script") {
            if (!value(o.scriptFile)) return false;
        } else if (a == "--screenshot") {
            if (!value(o.screenshotFile)) return false;
        } else if (a == "--frames") {
            if (!value(v)) return false;
            long n = 0;
            if (!ParseNumber(v, n) || n < 0) {
                error = "option --frames needs a whole number of frames (0 or more), not \"" + Printable(v) + "\"";
                return false;
            }
            o.frames = n;
        } else if (a == "--seconds") {
            if (!value(v)) return false;
            double s = 0;
            // from_chars accepts "inf" and "nan" for a double, and NaN would slip past s < 0,
            // hence the isfinite test.
            if (!ParseNumber(v, s) || !std::isfinite(s) || s < 0) {
                error = "option --seconds needs a number of seconds (0 or more), not \"" + Printable(v) + "\"";
                return false;
            }
            o.seconds = s;
        } else if (a == "--seed") {
            if (!value(v)) return false;
            unsigned n = 0;
            if (!ParseNumber(v, n)) {
                error = "option --seed needs a whole number from 0 to 4294967295, not \"" + Printable(v) + "\"";
                return false;
            }
            o.seed = n;
        } else {
            error = "unknown option " + Printable(a);
            return false;
        }
    }
    return true;
}

bool CheckOutputFile(const char* option, const std::string& path, std::string& error) {
    // The path goes to open as a C string, which would end at the NUL and name a different file.
    if (path.find('\0') != std::string::npos) {
        error = std::string("option ") + option + " needs a file name without NUL bytes";
        return false;
    }
    // Without O_TRUNC an existing file keeps its contents. O_NONBLOCK makes a FIFO with no reader
    // fail at once rather than hang the start.
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    bool made = false;
    if (fd < 0 && errno == ENOENT) {
        // O_EXCL makes the open succeed only if this call creates the file, so the unlink below is
        // never reached for a file that was already there.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        made = fd >= 0;
    }
    if (fd < 0) {
        error = std::string("cannot write ") + option + " file " + Printable(path) + ": " +
                std::generic_category().message(errno);
        return false;
    }
    ::close(fd);
    if (made) ::unlink(path.c_str());
    return true;
}

bool CheckOptions(const Options& o, std::string& error) {
    if (!o.screenshotFile.empty() && o.headless) {
        error = "option --screenshot needs a window and cannot be used with --headless";
        return false;
    }
    // An empty name means there is no such output to check.
    if (!o.reportFile.empty() && !CheckOutputFile("--report", o.reportFile, error)) return false;
    if (!o.screenshotFile.empty() && !CheckOutputFile("--screenshot", o.screenshotFile, error)) return false;
    return true;
}

bool CheckDataFolder(const std::filesystem::path& folder, std::string& error) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) std::filesystem::create_directories(folder, ec);
    // This second look decides, whatever create_directories reported; a plain file at that path
    // fails here too.
    if (!std::filesystem::is_directory(folder, ec)) {
        error = "cannot use the data folder " + Printable(folder.string()) + ": " +
                (ec ? ec.message() : std::string("it is not a folder"));
        return false;
    }
    // The process id in the name keeps two running copies that share a folder from colliding,
    // since O_EXCL refuses an existing name.
    std::filesystem::path probe = folder / (".write-check-" + std::to_string(::getpid()));
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot write the data folder " + Printable(folder.string()) + ": " +
                std::generic_category().message(errno);
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

}  // namespace kd
