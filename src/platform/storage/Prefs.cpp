/*
 * Keeps typed settings in memory in front of an SQLite table. The public calls lock one shared
 * store, which opens the file on first use and loads its rows into stored_. Writes and deletions
 * collect in pending_ and pendingDeleteAll_, which reads consult before stored_. Saving writes
 * them in one transaction and folds them into stored_ only after the commit succeeds. A damaged
 * file is renamed aside and replaced, while an unavailable one leaves the store running from
 * memory.
 */
#include "platform/storage/Prefs.h"

#include <sqlite3.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <variant>

#include "platform/base/Log.h"
#include "platform/storage/DataFolder.h"

namespace fs = std::filesystem;

namespace kd {
namespace {

constexpr const char* kFileName = "prefs.sqlite";
// How long to wait for another process holding the file before working without it.
constexpr int kBusyTimeoutMs = 200;
// SQLite's own companion files, moved aside together with a damaged database.
constexpr const char* kCompanionSuffixes[] = {"-journal", "-wal", "-shm"};

// These numbers are written to the kind column, so changing one would make existing files load
// with the wrong types.
enum Kind : int { kInt = 0, kFloat = 1, kString = 2 };
using Value = std::variant<int, float, std::string>;
using Table = std::map<std::string, Value, std::less<>>;

// Damaged leads to the file being renamed aside; Unavailable leaves it where it is.
enum class OpenResult { Ok, Damaged, Unavailable };

struct Failure {
    OpenResult result = OpenResult::Ok;
    std::string reason;
};

// Extended codes carry the primary code in the low byte: SQLITE_CORRUPT_INDEX is 779, and 779 &
// 0xFF is 11, SQLITE_CORRUPT.
bool IsDamageCode(int code) {
    int primary = code & 0xFF;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// A prepared statement finalised on scope exit.
class Statement {
public:
    // If preparing fails, stmt_ stays null, which sqlite3_finalize accepts, so the destructor
    // needs no check.
    Statement(sqlite3* db, const char* sql) { code_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(stmt_); }
    bool Ok() const { return code_ == SQLITE_OK; }
    int Code() const { return code_; }
    sqlite3_stmt* Get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
    int code_ = SQLITE_OK;
};

// Runs a fixed statement without parameters or rows.
int RunFixed(sqlite3* db, const char* sql) {
    Statement stmt(db, sql);
    if (!stmt.Ok()) return stmt.Code();
    int rc = sqlite3_step(stmt.Get());
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

int BindText(sqlite3_stmt* stmt, int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the text need not outlive this call.
    return sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

std::string ColumnText(sqlite3_stmt* stmt, int column) {
    // The type is asked first because reading as text may convert the value, and the byte count is
    // asked last because it must describe the converted form.
    const void* data = sqlite3_column_type(stmt, column) == SQLITE_BLOB ? sqlite3_column_blob(stmt, column)
                                                                        : sqlite3_column_text(stmt, column);
    int size = sqlite3_column_bytes(stmt, column);
    // The explicit size keeps embedded zero bytes; NULL becomes an empty string.
    return data ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size)) : std::string();
}

// SQLite integers have 64 bits, so a stored 3000000000 loads as INT_MAX instead of wrapping to a
// negative number.
int ClampToInt(sqlite3_int64 v) {
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// The methods do no locking: the caller holds `mutex` during the call and for as long as it uses a
// pointer returned by Find.
class Store {
public:
    // Closes without committing, so writes still pending at exit are kept only if Save or Close
    // ran before.
    ~Store() { CloseHandle(); }

    std::mutex mutex;

    void EnsureOpen() {
        // opened_ is also true when the file turned out to be unavailable. Reads and writes then
        // go on in memory without waiting for the file again; only a save retries it.
        if (opened_ && generation_ == DataFolder::Generation()) return;
        if (opened_) CloseLocked(true);  // The data folder changed: finish with the old one first.
        generation_ = DataFolder::Generation();
        file_ = DataFolder::Path() / kFileName;
        opened_ = true;
        OpenFile();
    }

    // A pending entry wins over the stored one, and an empty optional means a pending deletion, so
    // the key reads as absent even while stored_ still has it. The pointer refers into the tables
    // and may dangle after the next change.
    const Value* Find(std::string_view key) {
        EnsureOpen();
        if (auto it = pending_.find(key); it != pending_.end()) return it->second ? &*it->second : nullptr;
        if (pendingDeleteAll_) return nullptr;
        auto it = stored_.find(key);
        return it != stored_.end() ? &it->second : nullptr;
    }

    void Set(std::string_view key, Value value) {
        EnsureOpen();
        pending_.insert_or_assign(std::string(key), std::optional<Value>(std::move(value)));
    }

    void Delete(std::string_view key) {
        EnsureOpen();
        pending_.insert_or_assign(std::string(key), std::nullopt);
    }

    void DeleteAll() {
        EnsureOpen();
        // Earlier writes are dropped, while later ones land in pending_ and survive, because the
        // commit empties the table before writing them.
        pending_.clear();
        pendingDeleteAll_ = true;
    }

    bool Save() {
        EnsureOpen();
        return SaveOpened();
    }

    void CloseLocked(bool commit) {
        // SaveOpened, not Save: after a folder change Save would call EnsureOpen, which would come
        // back here without end.
        if (opened_ && commit) SaveOpened();
        CloseHandle();
        opened_ = false;
        stored_.clear();
        pending_.clear();
        pendingDeleteAll_ = false;
    }

private:
    // Commits to the file opened for the current folder (without checking the folder again).
    bool SaveOpened() {
        if (pending_.empty() && !pendingDeleteAll_) return true;
        // Opening reloads stored_ but leaves pending_ alone, so the waiting writes are laid over
        // whatever the file now holds.
        if (db_ == nullptr) {
            OpenFile();  // Unavailable before; maybe it is now.
            if (db_ == nullptr) {
                Log::Warning("Prefs: {} is unavailable; settings kept in memory only", file_.string());
                return false;
            }
        }
        int rc = Commit();
        if (rc != SQLITE_OK && IsDamageCode(rc)) {
            // The file went bad under us: start a new one holding everything we know. Until that
            // works, everything is pending, so reads still see it and a later Save writes it all.
            Table all = Effective();
            CloseHandle();
            stored_.clear();
            pending_.clear();
            // With this flag set, pending_ is the complete content, so the commit into the new
            // file needs nothing from stored_.
            pendingDeleteAll_ = true;
            for (auto& [key, value] : all) pending_.emplace(key, std::move(value));
            // One retry only. If moving, opening or committing fails, rc still holds an error and
            // the branch below reports it.
            if (SetAside(sqlite3_errstr(rc)) && OpenFile() == OpenResult::Ok) rc = Commit();
        }
        if (rc != SQLITE_OK) {
            Log::Warning("Prefs: cannot save settings to {}: {}", file_.string(),
                         db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
            return false;
        }
        // Runs only after a successful commit and in the same order as WritePending: first the
        // wipe, then the single entries.
        if (pendingDeleteAll_) stored_.clear();
        for (auto& [key, value] : pending_) {
            if (value)
                stored_.insert_or_assign(key, std::move(*value));
            else
                stored_.erase(key);
        }
        pending_.clear();
        pendingDeleteAll_ = false;
        return true;
    }

    // The values as reads see them.
    Table Effective() const {
        // Same precedence as Find, applied to the whole table.
        Table all = pendingDeleteAll_ ? Table{} : stored_;
        for (const auto& [key, value] : pending_) {
            if (value)
                all.insert_or_assign(key, *value);
            else
                all.erase(key);
        }
        return all;
    }

    void CloseHandle() {
        if (db_) sqlite3_close_v2(db_);
        db_ = nullptr;
    }

    // Opens the file and loads it; a damaged file is set aside and a new one started.
    OpenResult OpenFile() {
        Failure failure = TryOpen();
        if (failure.result == OpenResult::Damaged) {
            CloseHandle();
            // SetAside has already logged why it failed, so this returns without a second message.
            if (!SetAside(failure.reason)) return OpenResult::Unavailable;
            failure = TryOpen();
        }
        if (failure.result != OpenResult::Ok) {
            CloseHandle();
            stored_.clear();
            Log::Warning("Prefs: cannot open {}: {}; settings kept in memory only", file_.string(), failure.reason);
        }
        return failure.result;
    }

    // Must run before CloseHandle, since the message is read from the open connection.
    Failure Fail(int rc) {
        Failure failure;
        failure.result = IsDamageCode(rc) ? OpenResult::Damaged : OpenResult::Unavailable;
        failure.reason = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        return failure;
    }

    Failure TryOpen() {
        CloseHandle();
        stored_.clear();
        // A failed open usually still yields a handle; Fail takes the message from it and OpenFile
        // closes it.
        int rc = sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) return Fail(rc);
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);

        {
            // Opening alone does not read the content, so a file that is no database first shows
            // up here. A sound one gives the single row "ok". The inner scope finalises the
            // statement before the table is created.
            Statement check(db_, "PRAGMA quick_check");
            if (!check.Ok()) return Fail(check.Code());
            rc = sqlite3_step(check.Get());
            if (rc != SQLITE_ROW) return Fail(rc);
            std::string verdict = ColumnText(check.Get(), 0);
            if (verdict != "ok") return {OpenResult::Damaged, "integrity check: " + verdict};
        }
        // An existing table named prefs is left as it is, even with other columns; the SELECT
        // below then fails to prepare.
        rc = RunFixed(db_,
                      "CREATE TABLE IF NOT EXISTS prefs ("
                      "key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)");
        if (rc != SQLITE_OK) return Fail(rc);

        Statement select(db_, "SELECT key, kind, value FROM prefs");
        if (!select.Ok()) {
            // A database of some other shape under our name.
            if (IsDamageCode(select.Code())) return Fail(select.Code());
            return {OpenResult::Damaged, std::string("not a settings store: ") + sqlite3_errmsg(db_)};
        }
        int skipped = 0;
        while ((rc = sqlite3_step(select.Get())) == SQLITE_ROW) {
            sqlite3_stmt* row = select.Get();
            std::string key = ColumnText(row, 0);
            int valueType = sqlite3_column_type(row, 2);
            // The kind column decides the type, since the value column is declared without one.
            switch (sqlite3_column_int(row, 1)) {
                case kInt:
                    stored_.insert_or_assign(std::move(key), ClampToInt(sqlite3_column_int64(row, 2)));
                    break;
                case kFloat:
                    // SQLite keeps NaN as NULL.
                    stored_.insert_or_assign(std::move(key), valueType == SQLITE_NULL
                                                                 ? std::numeric_limits<float>::quiet_NaN()
                                                                 : static_cast<float>(sqlite3_column_double(row, 2)));
                    break;
                case kString:
                    stored_.insert_or_assign(std::move(key), ColumnText(row, 2));
                    break;
                default:
                    // Such rows are not loaded but stay in the file, because a save touches only
                    // pending keys unless everything is being deleted.
                    ++skipped;
                    break;
            }
        }
        // Anything but SQLITE_DONE means the read broke off, and a partial table must not pass for
        // the full one.
        if (rc != SQLITE_DONE) {
            stored_.clear();
            return Fail(rc);
        }
        if (skipped > 0) Log::Warning("Prefs: skipped {} entries of unknown type in {}", skipped, file_.string());
        return {};
    }

    // Renames the damaged file (and SQLite's companions) out of the way. False leaves it in place.
    bool SetAside(const std::string& reason) {
        auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
        fs::path aside = file_;
        aside += fmt::format(".damaged-{}", seconds.count());
        std::error_code ec;
        // A failed check counts as "taken", so no existing file is overwritten on a doubtful
        // answer. Within one second the names run .damaged-50, .damaged-50-2, .damaged-50-3, and
        // the search gives up once n passes 1000.
        for (int n = 2; fs::exists(aside, ec) || ec; ++n) {
            aside = file_;
            aside += fmt::format(".damaged-{}-{}", seconds.count(), n);
            if (n > 1000) return false;
        }
        fs::rename(file_, aside, ec);
        if (ec) {
            Log::Error("Prefs: {} is damaged ({}) and cannot be moved aside: {}; settings kept in memory only",
                       file_.string(), reason, ec.message());
            return false;
        }
        // A journal left beside the new database could be applied to it by SQLite, so the
        // companions move under the same new name.
        for (const char* suffix : kCompanionSuffixes) {
            fs::path companion = file_;
            companion += suffix;
            if (fs::exists(companion, ec)) {
                fs::path companionAside = aside;
                companionAside += suffix;
                fs::rename(companion, companionAside, ec);
            }
        }
        Log::Warning("Prefs: {} is damaged ({}); kept as {} and a new settings store started", file_.string(), reason,
                     aside.filename().string());
        return true;
    }

    int Commit() {
        // IMMEDIATE takes the write lock at once, so a file locked by another writer fails here,
        // after the busy timeout, before anything is changed.
        int rc = RunFixed(db_, "BEGIN IMMEDIATE");
        if (rc != SQLITE_OK) return rc;
        rc = WritePending();
        if (rc == SQLITE_OK) rc = RunFixed(db_, "COMMIT");
        // Also covers a failed COMMIT, which can leave the transaction open. The rollback's own
        // result is ignored so that rc keeps the first error.
        if (rc != SQLITE_OK) RunFixed(db_, "ROLLBACK");
        return rc;
    }

    int WritePending() {
        if (pendingDeleteAll_) {
            if (int rc = RunFixed(db_, "DELETE FROM prefs"); rc != SQLITE_OK) return rc;
        }
        Statement upsert(db_, "INSERT OR REPLACE INTO prefs (key, kind, value) VALUES (?1, ?2, ?3)");
        Statement remove(db_, "DELETE FROM prefs WHERE key = ?1");
        if (!upsert.Ok()) return upsert.Code();
        if (!remove.Ok()) return remove.Code();
        for (const auto& [key, value] : pending_) {
            sqlite3_stmt* stmt = value ? upsert.Get() : remove.Get();
            // A stepped statement must be reset before it can be bound again for the next key.
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
            int rc = BindText(stmt, 1, key);
            if (rc == SQLITE_OK && value) {
                if (const int* i = std::get_if<int>(&*value)) {
                    rc = sqlite3_bind_int(stmt, 2, kInt);
                    if (rc == SQLITE_OK) rc = sqlite3_bind_int64(stmt, 3, *i);
                } else if (const float* f = std::get_if<float>(&*value)) {
                    rc = sqlite3_bind_int(stmt, 2, kFloat);
                    // Every float fits a double exactly, so it loads back unchanged. SQLite stores
                    // NaN as NULL, which is why the value column has no NOT NULL.
                    if (rc == SQLITE_OK) rc = sqlite3_bind_double(stmt, 3, static_cast<double>(*f));
                } else {
                    rc = sqlite3_bind_int(stmt, 2, kString);
                    if (rc == SQLITE_OK) rc = BindText(stmt, 3, std::get<std::string>(*value));
                }
            }
            if (rc != SQLITE_OK) return rc;
            rc = sqlite3_step(stmt);
            if (rc != SQLITE_DONE) return rc;
        }
        return SQLITE_OK;
    }

    // Null while the file is closed or unavailable.
    sqlite3* db_ = nullptr;
    bool opened_ = false;
    // The DataFolder generation that file_ was built from; a different current value triggers a
    // reopen.
    std::uint64_t generation_ = 0;
    fs::path file_;
    // The rows as last loaded or committed.
    Table stored_;
    // Changes since then; an empty optional deletes the key.
    std::map<std::string, std::optional<Value>, std::less<>> pending_;
    bool pendingDeleteAll_ = false;
};

Store& TheStore() {
    static Store store;
    return store;
}

int FloatToInt(float v, int defaultValue) {
    if (std::isnan(v)) return defaultValue;
    // INT_MAX has no exact float, so the test uses 2^31. The largest float below it, 2147483520,
    // still converts, and casting anything larger would be undefined behaviour.
    if (v >= 2147483648.0f) return INT_MAX;
    if (v <= -2147483648.0f) return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace

void Prefs::SetInt(std::string_view key, int value) {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    s.Set(key, value);
}

int Prefs::GetInt(std::string_view key, int defaultValue) {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    const Value* v = s.Find(key);
    if (v == nullptr) return defaultValue;
    if (const int* i = std::get_if<int>(v)) return *i;
    if (const float* f = std::get_if<float>(v)) return FloatToInt(*f, defaultValue);
    return defaultValue;
}

void Prefs::SetFloat(std::string_view key, float value) {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    s.Set(key, value);
}

float Prefs::GetFloat(std::string_view key, float defaultValue) {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    const Value* v = s.Find(key);
    if (v == nullptr) return defaultValue;
    if (const float* f = std::get_if<float>(v)) return *f;
    // Above 2^24 not every int has a float: 16777217 reads as 16777216.
    if (const int* i = std::get_if<int>(v)) return static_cast<float>(*i);
    return defaultValue;
}

void Prefs::SetString(std::string_view key, std::string_view value) {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    // A string_view does not convert to the variant's string by itself, hence the explicit copy.
    s.Set(key, std::string(value));
}

std::string Prefs::GetString(std::string_view key, std::string_view defaultValue) {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    const Value* v = s.Find(key);
    if (v != nullptr) {
        if (const std::string* text = std::get_if<std::string>(v)) return *text;
    }
    return std::string(defaultValue);
}

bool Prefs::HasKey(std::string_view key) {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    // True for a key of any type, including one not saved yet.
    return s.Find(key) != nullptr;
}

void Prefs::DeleteKey(std::string_view key) {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    s.Delete(key);
}

void Prefs::DeleteAll() {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    s.DeleteAll();
}

bool Prefs::Save() {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    return s.Save();
}

void Prefs::Close() {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    s.CloseLocked(true);
}

void Prefs::Reopen() {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    // Passing false discards the pending writes, so the reload shows only what is on disk.
    s.CloseLocked(false);
    s.EnsureOpen();
}

}  // namespace kd
