#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <sys/resource.h>

// Minor page faults of the process so far (0 when the system does not tell).
inline long minorFaults()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    return usage.ru_minflt;
}

// Page faults per iteration, counted over the whole loop (the untimed parts fault
// next to nothing in): deterministic where times vary with the machine's load.
class FaultCount {
public:
    explicit FaultCount(benchmark::State& state)
        : state_(state)
        , start_(minorFaults())
    {
    }
    ~FaultCount()
    {
        state_.counters["faults"] = double(minorFaults() - start_) / double(std::max<int64_t>(1, state_.iterations()));
    }
    FaultCount(const FaultCount&) = delete;
    FaultCount& operator=(const FaultCount&) = delete;

private:
    benchmark::State& state_;
    long start_;
};
