#pragma once
// Plain-line engine log on standard error. Tests may install a sink to capture lines.
#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>

namespace kd {

enum class LogLevel { Info, Warning, Error };

class Log {
public:
    using Sink = std::function<void(LogLevel, std::string_view)>;

    static void Write(LogLevel level, std::string_view line);

    template <typename... A>
    static void Info(fmt::format_string<A...> f, A&&... a) {
        Write(LogLevel::Info, fmt::format(f, std::forward<A>(a)...));
    }
    template <typename... A>
    static void Warning(fmt::format_string<A...> f, A&&... a) {
        Write(LogLevel::Warning, fmt::format(f, std::forward<A>(a)...));
    }
    template <typename... A>
    static void Error(fmt::format_string<A...> f, A&&... a) {
        Write(LogLevel::Error, fmt::format(f, std::forward<A>(a)...));
    }

    // Replaces the sink (nullptr restores standard error). Returns the previous sink.
    static Sink SetSink(Sink sink);
    // Lines below this level are dropped (default Info).
    static void SetMinimumLevel(LogLevel level);
};

}  // namespace kd
