#pragma once

#include <stdexcept>
#include <string>
#include <vector>

// Why a table could not be written to a file. The kind lets callers tell the
// causes apart; the message says what happened, naming the file.
class FormatError : public std::runtime_error {
public:
    enum class Kind {
        Target,  // the file cannot be made, written or put in place (or exists)
        Unfit,   // some records hold texts the format cannot hold (unfitRecords())
        Stopped, // the caller stopped the writing; no file was left
    };

    FormatError(Kind kind, const std::string& message, std::vector<std::string> unfitRecords = {})
        : std::runtime_error(message)
        , kind_(kind)
        , unfit_(std::move(unfitRecords))
    {
    }

    Kind kind() const { return kind_; }
    // For Unfit: the records that hold such texts, each as its Id (or "row N"
    // where the table has no Id), in the order written; at most the first
    // kMaxUnfitNamed of them.
    const std::vector<std::string>& unfitRecords() const { return unfit_; }
    static constexpr size_t kMaxUnfitNamed = 20;

private:
    Kind kind_;
    std::vector<std::string> unfit_;
};
