#pragma once
// Text from outside (an argument, a name in a script) as an error line shows it: control bytes
// written as \xNN escapes, so the error stays one line whatever was typed.
#include <string>
#include <string_view>

namespace kd {

inline std::string Printable(std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c != 0x7f) {
            out.push_back(static_cast<char>(c));
        } else {
            out += "\\x";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

}  // namespace kd
