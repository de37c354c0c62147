/*
 * Builds each record from random_'s next values: two vocabulary words and a number for the
 * keywords, a numbered path and a link for the notes, with a third line on about one record in
 * three. Each stamp is taken from a single value's bit fields. index_ numbers the paths and counts
 * the records made.
 */
#include "copy/GeneratedRecords.h"

#include <cstdio>
#include <iterator>

namespace {

const char* const kWords[]
    = {"offerte",  "factuur", "handleiding", "contract", "notulen",   "polis",    "recept", "reis", "garantie",
       "afspraak", "brief",   "rapport",     "tekening", "overzicht", "aanvraag", "Müller", "café", "Överby"};
constexpr std::uint64_t kWordCount = std::size(kWords);

} // namespace

void GeneratedRecords::next(Record& out)
{
    // Every call draws one value, so the order of the calls below fixes the sequence.
    const auto word = [this] { return kWords[random_.next() % kWordCount]; };
    out.keywords = word();
    out.keywords += ' ';
    out.keywords += word();
    out.keywords += ' ';
    out.keywords += std::to_string(random_.next() % 100000);
    out.notes = "G:\\Kampelorivandra\\Archief\\";
    out.notes += word();
    out.notes
        += '_' + std::to_string(index_) + ".pdf\r\nhttps://example.org/doc/" + std::to_string(random_.next() % 1000000);
    if (random_.next() % 3 == 0)
        out.notes += "\r\nNagekeken en goedgekeurd";
    const std::uint64_t r = random_.next();
    char stamp[32];
    // Separate bit fields give each part of the stamp; for example, r % 10 == 3 gives the year
    // 2018. Days stop at 28, so every month gets a valid date.
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d_%02d%02d%02d", int(2015 + r % 10), int(1 + (r >> 8) % 12),
                  int(1 + (r >> 16) % 28), int((r >> 24) % 24), int((r >> 32) % 60), int((r >> 40) % 60));
    out.stamp = stamp;
    ++index_;
}
