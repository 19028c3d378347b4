#pragma once
// Writes save records on a thread of its own, so that the frame that asks for a save only copies
// the record into storage kept from the save before (no allocation once it has been sized).
// The crash-safe write itself (the JSON, the signature, the temporary file, its flush to disk
// and the renames) runs beside the frames. At most one record waits: one asked while the thread
// still writes takes the place of the one waiting, since the newest state is what counts.
// Flush() waits until every record asked for is on disk; the owner calls it before any save or
// load of its own, so two writes of a slot never overlap and a load never reads past a save.
// A record belongs to the data folder it was asked in: one still waiting when the folder changes
// (another --data-dir, a test's folder gone) is dropped with a warning rather than written into
// the new one.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "core/PlayerData.h"

namespace kd {

class SaveWriter {
public:
    SaveWriter() = default;
    // Writes what is still waiting, then stops the thread.
    ~SaveWriter();
    SaveWriter(const SaveWriter&) = delete;
    SaveWriter& operator=(const SaveWriter&) = delete;

    // Hands a copy of the record to the thread (started on the first call).
    void Post(const PlayerData& record, int slot);
    // Returns once nothing is waiting and nothing is being written.
    void Flush();
    // Records written since the writer was made (read after Flush for an exact figure).
    std::uint64_t written() const;

private:
    void Run();

    mutable std::mutex mutex_;
    std::condition_variable wake_, idle_;
    PlayerData waiting_, writing_;
    int waitingSlot_ = 0;
    std::uint64_t waitingFolder_ = 0;
    bool hasWaiting_ = false, busy_ = false, quit_ = false;
    std::uint64_t written_ = 0;
    std::thread thread_;
};

}  // namespace kd
