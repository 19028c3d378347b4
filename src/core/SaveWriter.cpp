/*
 * A single mutex-guarded slot passes records from the posting thread to a lazily started worker.
 * wake_ tells the worker of a new record or of shutdown, and idle_ tells a waiting Flush that the
 * slot is empty and no write is running.
 */
#include "core/SaveWriter.h"

#include <utility>

#include "core/SaveSystem.h"
#include "platform/base/Log.h"
#include "platform/scene/FrameTimings.h"
#include "platform/storage/DataFolder.h"

namespace kd {

SaveWriter::~SaveWriter() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void SaveWriter::Post(const PlayerData& record, int slot) {
    {
        std::lock_guard lock(mutex_);
        waiting_ = record;  // into the storage the last record left
        waitingSlot_ = slot;
        waitingFolder_ = DataFolder::Generation();
        hasWaiting_ = true;
        if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    }
    wake_.notify_one();
}

void SaveWriter::Flush() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !hasWaiting_ && !busy_; });
}

std::uint64_t SaveWriter::written() const {
    std::lock_guard lock(mutex_);
    return written_;
}

void SaveWriter::Run() {
    CountThreadOffFrame();
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return hasWaiting_ || quit_; });
        // hasWaiting_ is tested before quit_ matters, so a record posted just before destruction
        // still gets its turn.
        if (!hasWaiting_) return;  // quit with nothing left to write
        // Swapping hands the used record's buffers back to waiting_ for the next Post, and leaves
        // writing_ to this thread alone, so the disk work can run unlocked.
        std::swap(waiting_, writing_);
        const int slot = waitingSlot_;
        const std::uint64_t folder = waitingFolder_;
        hasWaiting_ = false;
        busy_ = true;
        lock.unlock();
        if (folder == DataFolder::Generation())
            SaveSystem::WriteRecord(writing_, slot);
        else
            Log::Warning("Saves: the data folder changed before a save of slot {} was written; it was not written",
                         slot);
        lock.lock();
        busy_ = false;
        ++written_;
        idle_.notify_all();
    }
}

}  // namespace kd
