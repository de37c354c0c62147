#pragma once

#include "store/SnapshotImpl.h"

// The store's tests reach inside a snapshot through this, to damage it as a
// fault in the store would and see the invariant checks find it.
class SnapshotProbe {
public:
    using Impl = Snapshot::Impl;
    static Impl& of(Snapshot& snapshot) { return *snapshot.d_; }
};
