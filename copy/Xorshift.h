#pragma once

#include <cstdint>

// A small, fast pseudo-random sequence (xorshift, 64 bits of state) for
// generated records and test files: the same seed gives the same numbers on
// every machine and every run, so generated data is the same everywhere.
class Xorshift {
public:
    static constexpr std::uint64_t kDefaultSeed = 0x9E3779B97F4A7C15ull;

    // A seed of 0 would give only zeros; it is taken as the default seed.
    explicit constexpr Xorshift(std::uint64_t seed = kDefaultSeed)
        : state_(seed == 0 ? kDefaultSeed : seed)
    {
    }

    // The next number of the sequence; never 0. Raises nothing.
    constexpr std::uint64_t next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }

private:
    std::uint64_t state_;
};
