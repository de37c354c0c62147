#pragma once

#include "store/Snapshot.h"

#include <QByteArray>
#include <QString>

// One value as the database holds it: its kind and its exact bytes (UTF-8 for
// text, whether valid or not; the raw bytes of a BLOB; decimal text for a
// number). Comparing and writing a value back goes by these bytes, never by
// the text the user was shown, which may not survive decoding.
struct StoredValue {
    Snapshot::Kind kind = Snapshot::Kind::Null;
    QByteArray bytes;

    // A text value from what the user typed.
    static StoredValue fromText(const QString& text) { return {Snapshot::Kind::Text, text.toUtf8()}; }
    bool isNull() const { return kind == Snapshot::Kind::Null; }
    // The value as the user sees it (Snapshot::decode); NULL reads as the empty text.
    QString text() const { return Snapshot::decode({bytes.constData(), size_t(bytes.size())}); }

    bool operator==(const StoredValue&) const = default;
};
