#pragma once

#include "store/Snapshot.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// The result that a view shows, and the one it falls back to. A read goes
// into the snapshot of the last result (its blocks serve the new result where
// the rows are the same); the new rows replace what is shown once they are
// opened, where a read in steps opens them with its first rows. Until then the
// last result stays as it was: a read that fails before its rows are opened
// brings it back whole, and a view then goes on showing it (showPrevious()).
// It holds rows; it reads nothing itself. It tells of no change: whoever
// changes it tells the views before and after.
class ShownResult {
public:
    ShownResult();
    ~ShownResult();
    ShownResult(const ShownResult&) = delete;
    ShownResult& operator=(const ShownResult&) = delete;

    // The bytes that one result may hold at most (Snapshot::setLimit()).
    void setLimit(size_t bytes) { limit_ = bytes; }

    // The snapshot the next read goes into: the last result's, with its
    // limit set. Call stopShowingPrevious() first: its rows are about to go.
    Snapshot& readInto();
    // The rows of readInto() become the open result (some may still come).
    void open();
    // The open result is whole: no more rows come.
    void complete();
    // A read into readInto() failed before open(): the last result comes
    // back whole into it where it was whole and something was read since.
    void readFailed();
    // Drops the open result; it becomes the last result.
    void close();

    // The open result; nullptr while closed.
    const Snapshot* openRows() const { return open_.get(); }
    Snapshot* openRows() { return open_.get(); }

    // Whether the last result is still whole and untouched since it closed,
    // while no result is open, so that showPrevious() can show it.
    bool canShowPrevious() const;
    // Shows the last result while no result is open; false when it cannot
    // (canShowPrevious()).
    bool showPrevious();
    bool showsPrevious() const { return showsPrevious_; }
    // The last result is no longer shown.
    void stopShowingPrevious() { showsPrevious_ = false; }

    // What a view shows: the open result; while none is open and the last
    // one is shown, that one; else nullptr.
    const Snapshot* shown() const;

private:
    std::unique_ptr<Snapshot> open_;
    // The last result, refilled by the next read.
    std::unique_ptr<Snapshot> last_;
    uint64_t closedGeneration_ = 0; // last_'s generation when it closed, or came back whole
    size_t limit_ = Snapshot::machineLimit();
    bool showsPrevious_ = false;
};
