#include "platform/storage/Json.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace kd {
namespace {

// Nesting depth of arrays and objects, counted outside strings. Stops early past the limit.
bool DepthWithinLimit(std::string_view text) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{') {
            if (++depth > kJsonMaxDepth) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// The double that reads like the shortest text of a float.
double ShortestAsDouble(float value) {
    char text[32];
    auto result = std::to_chars(text, text + sizeof text - 1, value);
    *result.ptr = '\0';
    return std::strtod(text, nullptr);
}

}  // namespace

bool JsonParse(std::string_view text, Json& out, std::string* error) {
    out = nullptr;
    if (!DepthWithinLimit(text)) {
        if (error) *error = fmt::format("nested deeper than {} levels", kJsonMaxDepth);
        return false;
    }
    try {
        out = Json::parse(text.begin(), text.end(), nullptr, true, false);
        if (error) error->clear();
        return true;
    } catch (const std::exception& e) {
        out = nullptr;
        if (error) *error = e.what();
        return false;
    }
}

std::string JsonDump(const Json& value, int indent) {
    try {
        return value.dump(indent < 0 ? -1 : indent, ' ', false, Json::error_handler_t::replace);
    } catch (const std::exception&) {
        return "null";  // Only on running out of memory.
    }
}

Json JsonFloat(float value) {
    if (!std::isfinite(value)) return nullptr;
    return ShortestAsDouble(value);
}

bool JsonGetFloat(const Json& value, float& out) {
    if (value.is_null()) {
        out = std::numeric_limits<float>::quiet_NaN();
        return true;
    }
    if (!value.is_number()) return false;
    double number = value.get<double>();
    // Out of the float range the conversion is undefined behaviour in C++, so round by hand: up to
    // half a step past the largest float gives the largest float, beyond that infinity.
    constexpr double kMax = std::numeric_limits<float>::max();
    constexpr double kOverflow = kMax + 0x1p103;  // half the float step at the top of the range
    if (std::isfinite(number) && std::fabs(number) > kMax) {
        double magnitude = std::fabs(number) < kOverflow ? kMax : std::numeric_limits<double>::infinity();
        out = static_cast<float>(number > 0 ? magnitude : -magnitude);
        return true;
    }
    float nearest = static_cast<float>(number);
    // Text to double to float rounds twice, and for a few floats the shortest text lands on the
    // neighbouring float. Prefer the float whose own shortest text gives exactly this number, so
    // that what JsonFloat wrote reads back as the same float.
    if (std::isfinite(nearest) && ShortestAsDouble(nearest) != number) {
        for (float candidate : {std::nextafter(nearest, -std::numeric_limits<float>::infinity()),
                                std::nextafter(nearest, std::numeric_limits<float>::infinity())}) {
            if (std::isfinite(candidate) && ShortestAsDouble(candidate) == number) {
                nearest = candidate;
                break;
            }
        }
    }
    out = nearest;
    return true;
}

}  // namespace kd
