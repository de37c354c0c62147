#pragma once

#include <QString>

// What the filter window needs from the window that opens it: the wildcard that
// like-comparisons put around a value, and a place to show how many records
// the executed filter matched.
class FilterHost {
public:
    virtual ~FilterHost() = default;

    // The wildcard of like-comparisons, read at each composition.
    virtual QString wildcard() const = 0;
    // Shows the count of matches, decimal digits.
    virtual void showMatchCount(const QString& count) = 0;
};
