/*
 * Carries out whole-file operations on paths taken relative to the data folder. Each public method
 * first sends its paths through ResolveFor, which refuses unsuitable ones and joins the rest to
 * the current folder. New content goes through WriteThroughTemp: fill a temporary sibling, flush
 * it, close it, rename it, then flush the directory. Replace and Move rename existing files
 * instead, so they flush the source before doing so. The helpers hand failures back as errno
 * values or false, and errno has to be read before another system call can change it.
 */
#include "platform/storage/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <new>
#include <system_error>

#include "platform/base/Log.h"
#include "platform/storage/DataFolder.h"

namespace fs = std::filesystem;

namespace kd {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string ErrnoText(int error) { return std::generic_category().message(error); }

// An open file descriptor closed on scope exit.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    // One owner per descriptor: a copy would close the same number a second time.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { Close(); }
    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    void Reset(int fd) {
        Close();
        fd_ = fd;
    }
    // Closes now; false when close reports an error (a late write failure on some file systems).
    bool Close() {
        if (fd_ < 0) return true;
        int result = ::close(fd_);
        // Forgotten even when close fails, because Linux has released the number by then. Closing
        // it again could hit a file that another thread has just opened.
        fd_ = -1;
        return result == 0;
    }

private:
    int fd_;
};

bool IsRefused(const fs::path& relative) {
    if (relative.empty() || relative.has_root_name() || relative.has_root_directory()) return true;
    // The system would cut the name at a NUL byte and act on another file.
    if (relative.native().find('\0') != std::string::npos) return true;
    // Compares whole components, so "a..b" is accepted while "a/../b" is refused, although it
    // would end up inside the folder.
    for (const fs::path& part : relative) {
        if (part == "..") return true;
    }
    return false;
}

bool ResolveFor(const char* operation, const fs::path& relative, fs::path& absolute) {
    // Cleared before the check, so a refused path leaves an empty result. FullPath relies on this.
    absolute.clear();
    if (IsRefused(relative)) {
        Log::Warning("Files::{}: refused path \"{}\" (must be relative to the data folder, without \"..\")", operation,
                     relative.string());
        return false;
    }
    // DataFolder::Path is asked each time, so a new override applies at once and a missing data
    // folder is created, even for a mere Exists. Normalising makes "a/./b" equal to "a/b", which
    // the comparisons in Replace need. It works on the text alone and does not resolve symbolic
    // links.
    absolute = (DataFolder::Path() / relative).lexically_normal();
    return true;
}

bool StatOf(const fs::path& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }

bool IsRegularFile(const fs::path& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a file counts as a file, and a dangling link does
    // not.
    return StatOf(path, st) && S_ISREG(st.st_mode);
}

// Anything at the path, a dangling symbolic link included.
bool AnythingAt(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

fs::path ParentOf(const fs::path& path) {
    fs::path parent = path.parent_path();
    // An empty path cannot be opened as a directory, so a bare name is given the current directory
    // as its parent.
    return parent.empty() ? fs::path(".") : parent;
}

void SyncDirectory(const fs::path& directory) {
    // A rename changes the directory, not the file, so the directory needs its own flush for the
    // new name to survive a power loss. Failure is not reported, since the operation has already
    // taken effect.
    Fd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Valid()) ::fsync(fd.Get());  // Some file systems refuse; the rename itself already happened.
}

bool WriteFully(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // write may accept only part of the data. If it takes 60 of 100 bytes, the next round
        // continues at byte 60 with 40 left. On false, errno still holds the cause for the caller.
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// A name next to `target` that no other writer uses.
fs::path TempSiblingName(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    unsigned n = counter.fetch_add(1);
    char suffix[64];
    // The process id separates processes and the counter separates calls within one: "save.json"
    // may become "save.json.tmp-1234-0". Staying in the target's directory keeps the later rename
    // on one file system, where it is atomic.
    std::snprintf(suffix, sizeof suffix, ".tmp-%ld-%u", static_cast<long>(::getpid()), n);
    fs::path name = target;
    name += suffix;
    return name;
}

// Creates a fresh temporary file next to `target`.
bool CreateTempSibling(const fs::path& target, Fd& fd, fs::path& tempPath) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        tempPath = TempSiblingName(target);
        // O_EXCL refuses a name that already exists, such as a leftover from an earlier process
        // with the same id. The loop then tries the next counter value, up to 16 times.
        int handle = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (handle >= 0) {
            fd.Reset(handle);
            return true;
        }
        // Other errors, such as a missing parent folder or a full disk, would not go away with
        // another name. errno is left for the caller's message.
        if (errno != EEXIST) break;
    }
    return false;
}

// Renames without replacing: fails with EEXIST when `to` exists.
int RenameNoReplace(const fs::path& from, const fs::path& to) {
    // The kernel checks and renames in one step, so no other writer can create `to` in between.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // EINVAL and ENOSYS mean that the flag or the call may not be supported and lead to the
    // fallbacks below. Anything else is a real failure.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // The file system cannot rename without replacing. For files a hard link gives the same
    // guarantee; otherwise check first (another writer could slip in between).
    if (IsRegularFile(from) && ::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        // The file has its new name by now, so the result is success whether or not the old name
        // could be removed.
        return 0;
    }
    // link refuses an existing name itself, and its errno arrives here when it was tried and
    // failed.
    if (errno == EEXIST) return EEXIST;
    if (AnythingAt(to)) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Writes a temporary file next to `target` through `fill`, flushes it, and puts it in place.
template <typename Fill>
bool WriteThroughTemp(const char* operation, const fs::path& target, bool replace, Fill&& fill) {
    Fd fd;
    fs::path temp;
    if (!CreateTempSibling(target, fd, temp)) {
        Log::Warning("Files::{}: cannot create a temporary file for {}: {}", operation, target.string(),
                     ErrnoText(errno));
        return false;
    }
    // `error` is passed by value, so the close and unlink in here cannot overwrite the cause
    // before it is logged. The target has not been touched at any point where this is called.
    auto fail = [&](const std::string& what, int error) {
        fd.Close();
        ::unlink(temp.c_str());
        Log::Warning("Files::{}: {} {}: {}", operation, what, target.string(), ErrnoText(error));
        return false;
    };
    // `fill` returns 0 or an errno value, and it must not close the descriptor, which is still
    // needed for the flush.
    int fillError = fill(fd.Get());
    if (fillError != 0) return fail("cannot write", fillError);
    // Must come before the rename. Otherwise a crash could leave the target's name on a file whose
    // content never reached the disk.
    if (::fsync(fd.Get()) != 0) return fail("cannot flush", errno);
    // Closed by hand rather than by the destructor, because a late write error shows up only in
    // this result.
    if (!fd.Close()) return fail("cannot close", errno);
    // `replace` selects between a plain rename, which swaps out an existing target atomically, and
    // one that fails with EEXIST.
    int renameError =
        replace ? (::rename(temp.c_str(), target.c_str()) == 0 ? 0 : errno) : RenameNoReplace(temp, target);
    if (renameError != 0) return fail("cannot put in place", renameError);
    SyncDirectory(ParentOf(target));
    return true;
}

// Copies the content of `src` (an absolute path) into a new file that replaces `dst`.
bool CopyContent(const char* operation, const fs::path& src, const fs::path& dst, bool overwrite) {
    // The source is opened first, so an unreadable one fails before a temporary file is created.
    Fd in(::open(src.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.Valid()) {
        Log::Warning("Files::{}: cannot open {}: {}", operation, src.string(), ErrnoText(errno));
        return false;
    }
    return WriteThroughTemp(operation, dst, overwrite, [&](int out) {
        char buffer[64 * 1024];
        for (;;) {
            ssize_t got = ::read(in.Get(), buffer, sizeof buffer);
            if (got < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            // End of file. The 0 tells WriteThroughTemp to go on and put the copy in place.
            if (got == 0) return 0;
            if (!WriteFully(out, buffer, static_cast<std::size_t>(got))) return errno;
        }
    });
}

bool FlushFile(const fs::path& path) {
    // A read-only descriptor is enough: fsync flushes the file's data, whichever descriptor wrote
    // it.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    return fd.Valid() && ::fsync(fd.Get()) == 0;
}

}  // namespace

bool Files::Resolve(const fs::path& relative, fs::path& absolute) { return ResolveFor("Resolve", relative, absolute); }

fs::path Files::FullPath(const fs::path& relative) {
    fs::path absolute;
    ResolveFor("FullPath", relative, absolute);
    return absolute;
}

bool Files::Exists(const fs::path& path) {
    fs::path full;
    return ResolveFor("Exists", path, full) && IsRegularFile(full);
}

bool Files::DirectoryExists(const fs::path& path) {
    fs::path full;
    if (!ResolveFor("DirectoryExists", path, full)) return false;
    struct stat st {};
    return StatOf(full, st) && S_ISDIR(st.st_mode);
}

bool Files::CreateDirectory(const fs::path& path) {
    fs::path full;
    if (!ResolveFor("CreateDirectory", path, full)) return false;
    std::error_code ec;
    fs::create_directories(full, ec);
    if (fs::is_directory(full)) return true;
    Log::Warning("Files::CreateDirectory: cannot create {}: {}", full.string(),
                 ec ? ec.message() : std::string("a file is in the way"));
    return false;
}

bool Files::ReadAllText(const fs::path& path, std::string& out) {
    // Cleared at the start and filled only at the end, so a read that breaks off halfway leaves no
    // partial text behind.
    out.clear();
    fs::path full;
    if (!ResolveFor("ReadAllText", path, full)) return false;
    Fd fd(::open(full.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) {
        Log::Warning("Files::ReadAllText: cannot open {}: {}", full.string(), ErrnoText(errno));
        return false;
    }
    struct stat st {};
    // Asks the open descriptor rather than the path, so the file that was checked is the one that
    // gets read even if the name is replaced meanwhile.
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        Log::Warning("Files::ReadAllText: {} is not a regular file", full.string());
        return false;
    }
    try {
        std::string text;
        // The size is only a hint that saves reallocations. The loop reads to the end of the file,
        // so one that grows or shrinks meanwhile still works.
        text.reserve(static_cast<std::size_t>(st.st_size));
        char buffer[64 * 1024];
        for (;;) {
            ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
            if (got < 0) {
                if (errno == EINTR) continue;
                Log::Warning("Files::ReadAllText: cannot read {}: {}", full.string(), ErrnoText(errno));
                return false;
            }
            if (got == 0) break;
            text.append(buffer, static_cast<std::size_t>(got));
        }
        // A text shorter than three bytes gives a shorter substr, which cannot match. Only one
        // mark is removed; a second would stay in the text.
        if (std::string_view(text).substr(0, kBom.size()) == kBom) text.erase(0, kBom.size());
        out = std::move(text);
        return true;
    } catch (const std::bad_alloc&) {
        Log::Warning("Files::ReadAllText: {} is too large to read", full.string());
        return false;
    }
}

bool Files::WriteAllText(const fs::path& path, std::string_view text, bool withBom) {
    fs::path full;
    if (!ResolveFor("WriteAllText", path, full)) return false;
    return WriteThroughTemp("WriteAllText", full, true, [&](int fd) {
        // The mark and the text go into the same temporary file, so a reader never meets the mark
        // alone. An empty text is valid and leaves an empty file.
        if (withBom && !WriteFully(fd, kBom.data(), kBom.size())) return errno;
        if (!WriteFully(fd, text.data(), text.size())) return errno;
        return 0;
    });
}

bool Files::Copy(const fs::path& src, const fs::path& dst, bool overwrite) {
    fs::path from, to;
    if (!ResolveFor("Copy", src, from) || !ResolveFor("Copy", dst, to)) return false;
    if (!IsRegularFile(from)) {
        Log::Warning("Files::Copy: {} is not a file", from.string());
        return false;
    }
    struct stat st {};
    // A rename over a folder would fail anyway, but only after the whole content had been copied.
    if (StatOf(to, st) && S_ISDIR(st.st_mode)) {
        Log::Warning("Files::Copy: {} is a folder", to.string());
        return false;
    }
    // A dangling link at `dst` counts as existing here. This check spares a useless copy; the rule
    // itself is enforced by RenameNoReplace at the end, which also catches a file that appears
    // during the copy.
    if (!overwrite && AnythingAt(to)) {
        Log::Warning("Files::Copy: {} exists and overwriting was not asked for", to.string());
        return false;
    }
    // With `overwrite`, a symbolic link at `dst` is itself replaced by the new file, and the file
    // it pointed to stays as it was.
    return CopyContent("Copy", from, to, overwrite);
}

bool Files::Replace(const fs::path& src, const fs::path& dst, const fs::path& backup) {
    fs::path from, to, keep;
    if (!ResolveFor("Replace", src, from) || !ResolveFor("Replace", dst, to)) return false;
    if (!backup.empty() && !ResolveFor("Replace", backup, keep)) return false;
    // Compares the normalised paths as text, so "a" and "./a" are recognised as the same file, but
    // two links to one file are not.
    if (from == to || (!keep.empty() && (keep == from || keep == to))) {
        Log::Warning("Files::Replace: the source, target and backup must be three different files");
        return false;
    }
    if (!IsRegularFile(from) || !IsRegularFile(to)) {
        Log::Warning("Files::Replace: {} and {} must both be existing files", from.string(), to.string());
        return false;
    }
    // The source was written elsewhere and may still be only in memory. It must be on disk before
    // it takes over the target's name.
    if (!FlushFile(from)) {
        Log::Warning("Files::Replace: cannot flush {}: {}", from.string(), ErrnoText(errno));
        return false;
    }
    if (!keep.empty()) {
        // The backup is a second name for the old target (a hard link put in place by rename), so
        // the target never goes missing. Where links are not possible its content is copied.
        fs::path link = TempSiblingName(keep);
        // link cannot replace an existing name, so the link is made under a temporary name and
        // then renamed over any older backup.
        if (::link(to.c_str(), link.c_str()) == 0) {
            if (::rename(link.c_str(), keep.c_str()) != 0) {
                // Saved before the unlink below, which may change errno.
                int error = errno;
                ::unlink(link.c_str());
                Log::Warning("Files::Replace: cannot make the backup {}: {}", keep.string(), ErrnoText(error));
                return false;
            }
            SyncDirectory(ParentOf(keep));
        } else if (!CopyContent("Replace", to, keep, true)) {
            return false;
        }
    }
    // Reached only when the backup is in place or none was asked for. If this rename fails, `dst`
    // keeps its old content.
    if (::rename(from.c_str(), to.c_str()) != 0) {
        Log::Warning("Files::Replace: cannot rename {} over {}: {}", from.string(), to.string(), ErrnoText(errno));
        return false;
    }
    SyncDirectory(ParentOf(to));
    // The source's directory lost a name, so it needs its own flush when it is not the target's
    // directory.
    if (ParentOf(from) != ParentOf(to)) SyncDirectory(ParentOf(from));
    return true;
}

bool Files::Move(const fs::path& src, const fs::path& dst) {
    fs::path from, to;
    if (!ResolveFor("Move", src, from) || !ResolveFor("Move", dst, to)) return false;
    // A link counts as itself here, so a dangling one can be moved.
    if (!AnythingAt(from)) {
        Log::Warning("Files::Move: {} does not exist", from.string());
        return false;
    }
    // The content reaches the disk before the new name does, so a crash cannot leave the name
    // on an empty file.
    if (IsRegularFile(from) && !FlushFile(from)) {
        Log::Warning("Files::Move: cannot flush {}: {}", from.string(), ErrnoText(errno));
        return false;
    }
    // The check for an existing `dst` is left to the rename, so it covers files, folders and
    // dangling links alike.
    if (int error = RenameNoReplace(from, to); error != 0) {
        Log::Warning("Files::Move: cannot move {} to {}: {}", from.string(), to.string(), ErrnoText(error));
        return false;
    }
    SyncDirectory(ParentOf(to));
    if (ParentOf(from) != ParentOf(to)) SyncDirectory(ParentOf(from));
    return true;
}

bool Files::Delete(const fs::path& path) {
    fs::path full;
    if (!ResolveFor("Delete", path, full)) return false;
    struct stat st {};
    // lstat looks at the link itself, so a link to a folder can be deleted. ENOTDIR means that a
    // parent in the path is a file, so nothing can exist at this path and the goal is already met.
    if (::lstat(full.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR;
    if (S_ISDIR(st.st_mode)) {
        Log::Warning("Files::Delete: {} is a folder", full.string());
        return false;
    }
    // ENOENT here means that someone else removed the file after the lstat, which is the result
    // the caller wanted.
    if (::unlink(full.c_str()) != 0 && errno != ENOENT) {
        Log::Warning("Files::Delete: cannot delete {}: {}", full.string(), ErrnoText(errno));
        return false;
    }
    return true;
}

}  // namespace kd
