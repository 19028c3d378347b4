#include "platform/storage/Json.h"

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
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '[' || c == '{') {
            if (++depth > kJsonMaxDepth) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

}  // namespace

bool JsonParse(std::string_view text, Json& out, std::string* error) {
    out = nullptr;
    if (!DepthWithinLimit(text)) {
        if (error) *error = "nested deeper than " + std::to_string(kJsonMaxDepth) + " levels";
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
    char text[32];
    auto result = std::to_chars(text, text + sizeof text - 1, value);
    *result.ptr = '\0';
    return std::strtod(text, nullptr);
}

bool JsonGetFloat(const Json& value, float& out) {
    if (value.is_null()) {
        out = std::numeric_limits<float>::quiet_NaN();
        return true;
    }
    if (!value.is_number()) return false;
    double number = value.get<double>();
    // Out of the float range the conversion is undefined behaviour in C++; make it infinite.
    if (std::isfinite(number) && std::fabs(number) > std::numeric_limits<float>::max()) {
        out = number > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    } else {
        out = static_cast<float>(number);
    }
    return true;
}

}  // namespace kd
