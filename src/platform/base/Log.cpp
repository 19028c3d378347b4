#include "platform/base/Log.h"

#include <cstdio>
#include <mutex>

namespace kd {
namespace {
Log::Sink& CurrentSink() {
    static Log::Sink sink;
    return sink;
}
// Lines come from worker threads too (the save writer, the HTTP client): one at a time, so a
// sink sees whole lines in turn and never two calls at once.
std::recursive_mutex& LogMutex() {
    static std::recursive_mutex m;
    return m;
}
LogLevel& MinLevel() {
    static LogLevel level = LogLevel::Info;
    return level;
}
}  // namespace

void Log::Write(LogLevel level, std::string_view line) {
    std::lock_guard lock(LogMutex());
    if (static_cast<int>(level) < static_cast<int>(MinLevel())) return;
    if (auto& sink = CurrentSink()) {
        sink(level, line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}

Log::Sink Log::SetSink(Sink sink) {
    std::lock_guard lock(LogMutex());
    Sink old = std::move(CurrentSink());
    CurrentSink() = std::move(sink);
    return old;
}

void Log::SetMinimumLevel(LogLevel level) {
    std::lock_guard lock(LogMutex());
    MinLevel() = level;
}

}  // namespace kd
