/*
 * Scans the UTF-16 units once and returns the first NUL or unpaired surrogate, with its position
 * counted from 1.
 */
#include "data/engine/StorableText.h"

namespace StorableText {

std::optional<Refusal> check(QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c.unicode() == 0)
            return Refusal{Problem::Nul, i + 1, 0};
        // A high surrogate followed by a low one is a pair, so both are skipped.
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            ++i; // a whole character
            continue;
        }
        if (c.isSurrogate())
            return Refusal{Problem::LoneSurrogate, i + 1, c.unicode()};
    }
    return std::nullopt;
}

} // namespace StorableText
