// Benchmarks of the engine layer against bare SQLite loops doing the same work:
// the grid's full-table load cold and warm, the browser's search, the
// case-folding LIKE for each kind of term, and a filter's count plus grid reload.
//
// Run: build/kampelo-bench   (add --benchmark_filter=Load to run only the loads)
// Databases of 10k, 100k, 1M, 5M and 10M generated records are made on first use in
// bench-data/ beside the executable. Unless told otherwise on the command line,
// every benchmark runs 5 repetitions, interleaved at random with the others, and
// the ratio table compares medians.

#include "BenchData.h"
#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    BenchData::setFolder((std::filesystem::absolute(argv[0]).parent_path() / "bench-data").string());

    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=5";
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    auto given = [&](const char* flag) {
        for (int i = 1; i < argc; ++i)
            if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0)
                return true;
        return false;
    };
    if (!given("--benchmark_repetitions"))
        args.push_back(repetitions.data());
    if (!given("--benchmark_enable_random_interleaving"))
        args.push_back(interleaving.data());
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());

    RatioReporter reporter;
    reporter.addPair("cold load: new query, fresh memory vs bare", "Load_Cold", "Load_Bare", 1.3);
    reporter.addPair("warm reload: same query vs bare", "Load_Warm", "Load_Bare", 1.0);
    reporter.addPair("full reload after a search vs bare", "Load_AfterSearch", "Load_Bare", 1.3);
    reporter.addPair("search: execute+open vs bare loop", "Search_Ours", "Search_Bare", 1.3);
    reporter.addPair("our like vs SQLite's like, same search", "Search_Bare", "Search_NativeLike", 1.3);
    reporter.addPair("search term: our like vs SQLite's like", "Term_Ours", "Term_Native", 1.3);
    reporter.addPair("filter: count+reload+re-execute vs bare", "Filter_Ours", "Filter_Bare", 1.3);
    reporter.addPair("sort by keywords, cold: ours vs SQLite's ORDER BY", "Sort_OursCold", "Sort_SqliteNocaseCold",
                     1.0);
    reporter.addPair("sort by keywords, warm: ours vs SQLite's ORDER BY", "Sort_OursWarm", "Sort_SqliteNocaseWarm",
                     1.0);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
