#pragma once
// Whole-file operations inside the persistent data folder (DataFolder).
//
// Every path is relative to the data folder. Absolute paths, empty paths, paths with a ".."
// component and paths holding a NUL byte are refused (false or an empty result, and one log line), so nothing here
// reaches outside the folder. Nothing throws; failures are logged and reported as false.
//
// Writes that put a file in place (WriteAllText, Copy, Replace, Move) finish with a rename, so a
// reader sees either the old file or the whole new one, and the data reaches the disk (fsync)
// before that rename.
#include <filesystem>
#include <string>
#include <string_view>

namespace kd {

class Files {
public:
    // The absolute path of `relative` in the data folder, or false (with a log line) when the path
    // is refused.
    static bool Resolve(const std::filesystem::path& relative, std::filesystem::path& absolute);
    // Same, returning an empty path when refused.
    static std::filesystem::path FullPath(const std::filesystem::path& relative);

    // A regular file (symbolic links followed).
    static bool Exists(const std::filesystem::path& path);
    static bool DirectoryExists(const std::filesystem::path& path);
    // Creates the folder and any missing parents. True when it exists as a folder afterwards.
    static bool CreateDirectory(const std::filesystem::path& path);

    // The whole file as UTF-8 text with a leading byte-order mark dropped. The bytes are not
    // otherwise checked or changed. On failure `out` is left empty.
    static bool ReadAllText(const std::filesystem::path& path, std::string& out);
    // Writes `text` (preceded by a byte-order mark when `withBom`) to a temporary file next to the
    // target, flushes it to disk and renames it over the target. The parent folder must exist.
    static bool WriteAllText(const std::filesystem::path& path, std::string_view text, bool withBom = false);

    // Copies a regular file. Without `overwrite` an existing `dst` makes it fail untouched.
    static bool Copy(const std::filesystem::path& src, const std::filesystem::path& dst, bool overwrite);
    // `dst` takes the content of `src`, the old `dst` becomes `backup` (replacing an older backup),
    // and `src` is gone. Both `src` and `dst` must exist. `src` is flushed to disk first; the
    // backup is made while `dst` stays in place, so when it cannot be made nothing changes and
    // false is returned. An empty `backup` discards the old `dst`. At no moment is `dst` missing.
    static bool Replace(const std::filesystem::path& src, const std::filesystem::path& dst,
                        const std::filesystem::path& backup);
    // Renames a file or folder. Fails, changing nothing, when `dst` exists.
    static bool Move(const std::filesystem::path& src, const std::filesystem::path& dst);
    // Removes a file. True when no such file exists afterwards (a missing file is not an error);
    // false for a folder.
    static bool Delete(const std::filesystem::path& path);
};

}  // namespace kd
