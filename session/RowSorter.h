#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Snapshot;
struct UCollator;

// Puts the rows of a result in the order of one or more columns, without
// changing the result: it returns the order, which a view applies.
//
// Text is ordered as the user's language orders it (ICU's collation for the
// locale given, the Unicode root collation where the locale names no
// language): letters first, accents and letter case only where the letters
// are the same, and the digits of a number by its value ("item 9" before
// "item 10"). Numbers (the Id) go by value, and a column of stored text that
// is ordered as written (the time stamp) by its bytes. Empty text and NULL
// come last, in either direction: empty ones, then the NULLs. Rows that are
// equal in every key keep the order in which the result holds them.
//
// Each row gets a short fixed key per column (the start of ICU's sort key, a
// number, or the first bytes), computed in blocks of rows on several threads
// while the caller's thread reads the next block from the result; rows whose
// short keys are equal and cut short are then ordered by comparing their
// whole values. Apart from those keys and the order itself, the sort holds a
// block of rows' values per thread.
class RowSorter {
public:
    // How a column's values are compared.
    enum class Compare : uint8_t {
        Collated, // text, in the collation's order
        Number,   // whole numbers by value; anything else after them, by its bytes
        Bytes,    // stored text by its bytes, as written (a time stamp)
    };
    struct Key {
        int column = 0;
        Compare compare = Compare::Collated;
        bool descending = false;
        bool operator==(const Key&) const = default;
    };

    // The ICU locale for a POSIX locale name such as "de_DE.UTF-8" or
    // "nl_BE@euro": its language and country; the root locale ("") for one
    // that names no language ("C", "POSIX", "C.UTF-8", empty).
    static std::string collationLocale(std::string_view posixName);
    // The ICU locale of the desktop's collation: LC_ALL, else LC_COLLATE,
    // else LANG, as collationLocale() reads them.
    static std::string desktopLocale();

    // Collates as icuLocale does; as the root collation where ICU has
    // nothing for it. Raises std::runtime_error when not even the root
    // collation can be opened.
    explicit RowSorter(std::string icuLocale = desktopLocale());

    // Called on the caller's thread between blocks of rows with the share of
    // the work done, 0 to 100; returning false stops the sort.
    using Progress = std::function<bool(int percent)>;

    // The order of rows by keys, first key first: element i is the row shown
    // at place i. nullopt when progress stopped it. Keys must name columns of
    // rows; without keys, the rows' own order.
    std::optional<std::vector<uint32_t>> order(const Snapshot& rows, const std::vector<Key>& keys,
                                               const Progress& progress = {}) const;

    // Bytes per row that the sort holds while it runs, for keyCount keys:
    // the rows' short keys and the order that it returns (besides, the
    // whole values of rows whose short keys are equal and cut short).
    static size_t bytesPerRow(size_t keyCount);

    // The order of two texts in the collation: negative, 0 or positive.
    // Raises std::runtime_error when ICU cannot compare them.
    int collate(std::string_view a, std::string_view b) const;

    // The most keys that one sort takes.
    static constexpr size_t kMaxKeys = 4;

private:
    struct Close {
        void operator()(UCollator* collator) const;
    };

    std::string locale_;
    // For this thread's comparisons; the threads of a sort open their own.
    std::unique_ptr<UCollator, Close> collator_;
};
