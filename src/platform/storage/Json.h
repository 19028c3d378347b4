#pragma once
// JSON for game data: nlohmann-json with key order kept as written.
//
// Numbers. Integers are written as integers. Floating-point values are written as the shortest
// text that reads back to the same double, so any document read back from its own output dumps
// to the same text. A game record stores its float fields through JsonFloat, which writes the
// shortest text that reads back to the same float ("0.1" for 0.1f, not "0.10000000149011612"),
// and reads them with JsonGetFloat. NaN and infinities have no JSON form: JsonFloat writes them
// as null and JsonGetFloat reads null as NaN, so that a record holding one still reads back to
// the same text (the game's own checks reject the value).
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace kd {

using Json = nlohmann::ordered_json;

// Deepest nesting of arrays and objects that JsonParse accepts; deeper input is refused rather
// than risking the stack in later recursive walks.
inline constexpr int kJsonMaxDepth = 256;

// Parses a whole document (a leading byte-order mark is allowed; comments and trailing text are
// not). Never throws. On failure `out` is null and `error` (when given) says why.
bool JsonParse(std::string_view text, Json& out, std::string* error = nullptr);

// `value.dump(indent)` that never throws: text that is not valid UTF-8 is written with U+FFFD in
// place of the bad bytes. indent < 0 gives the compact form.
std::string JsonDump(const Json& value, int indent = -1);

// A float as a JSON number in its shortest form, or null when it is not finite.
Json JsonFloat(float value);
// A JSON number as a float (nearest); null reads as NaN. False (and `out` untouched) for any
// other type.
bool JsonGetFloat(const Json& value, float& out);

}  // namespace kd
