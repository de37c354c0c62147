#pragma once

#include "data/engine/StoredValue.h"

// A record by the fields that the update and the delete name, each value as
// stored (or, for what is written, as it is to be stored).
struct RecordValues {
    StoredValue id;
    StoredValue keywords; // Steekweoorden
    StoredValue notes;    // Aantek
    StoredValue stamp;

    bool operator==(const RecordValues&) const = default;
};
