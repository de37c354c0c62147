#pragma once

#include <QStringView>
#include <QtGlobal>

#include <optional>

// Which new texts may be stored, decided here for every way a text comes in
// (typed, pasted, read from another source) and for both engines alike. A text
// holding the character NUL is refused: a server cannot hold it and a file's
// statements would end at it. A lone surrogate (half of a character that
// UTF-16 writes as two) is refused: it has no UTF-8 form and would be stored
// as another character. Bytes already stored are not new texts: written back
// unchanged, they keep every byte.
namespace StorableText {

enum class Problem {
    Nul,           // the character U+0000
    LoneSurrogate, // a UTF-16 surrogate without its other half
};

struct Refusal {
    Problem problem;
    qsizetype position; // of the first such character, counted from 1
    char16_t code;      // its UTF-16 code unit
    bool operator==(const Refusal&) const = default;
};

// The first character of text that cannot be stored, or nullopt when text
// can be stored as it is.
std::optional<Refusal> check(QStringView text);

} // namespace StorableText
