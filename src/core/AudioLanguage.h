#pragma once
// The language of every spoken line.
namespace kd {
enum class AudioLanguage { Hindi = 0, English = 1 };
}  // namespace kd
