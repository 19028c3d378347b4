#pragma once
// Stored settings: a string-keyed store of ints, floats and strings in the SQLite database
// "prefs.sqlite" in the data folder.
//
// The store is opened on first use (in the data folder current at that moment; a changed
// DataFolder override makes the next call reopen there). Writes are kept in memory, and reads see
// them at once, until Save() commits them all in one transaction; Close() commits as well.
//
// Reading a key stored with another type: an int read as a float, or a float read as an int
// (truncated towards zero, clamped to the int range; NaN gives the default), converts as a number;
// a string read as a number, or a number read as a string, gives the default.
//
// A database file that SQLite reports damaged or that is not a store of ours is renamed aside to
// "prefs.sqlite.damaged-<unix time>" and a new one started, with one log line. A file that is only
// unavailable (locked by another process, no permission) is left alone: the store then works in
// memory and each Save() tries the file again.
#include <string>
#include <string_view>

namespace kd {

class Prefs {
public:
    static void SetInt(std::string_view key, int value);
    static int GetInt(std::string_view key, int defaultValue = 0);
    static void SetFloat(std::string_view key, float value);
    static float GetFloat(std::string_view key, float defaultValue = 0.f);
    static void SetString(std::string_view key, std::string_view value);
    static std::string GetString(std::string_view key, std::string_view defaultValue = "");
    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();

    // Commits the pending writes in one transaction. False (with a log line, the writes still
    // pending) when the file could not be written.
    static bool Save();
    // Commits and closes the file (at exit). The next call opens it again.
    static void Close();
    // Drops the pending writes, closes and opens the file again from disk (tests).
    static void Reopen();
};

}  // namespace kd
