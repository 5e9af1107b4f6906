#pragma once
// Shared main of the benchmark programs: every case is registered twice, "<case>@ours" and "<case>@peer"; after
// the runs (median of repetitions) a table prints each pair with the time ratio ours / peer and its inverse, the
// speed ratio, then the geometric mean of the speed ratios. A time ratio below 1 (a speed ratio above 1) means ours
// is faster.
#include <benchmark/benchmark.h>

#include <string>

namespace velkaro::bench {

// Registers fn twice under "<name>@ours" and "<name>@peer"; returns the peer's registration for chaining options
// to both through the callback.
template <class Ours, class Peer, class Options>
void pair(const std::string& name, Ours ours, Peer peer, Options options) {
    options(benchmark::RegisterBenchmark((name + "@ours").c_str(), ours));
    options(benchmark::RegisterBenchmark((name + "@peer").c_str(), peer));
}

template <class Ours, class Peer>
void pair(const std::string& name, Ours ours, Peer peer) {
    pair(name, ours, peer, [](benchmark::internal::Benchmark*) {});
}

// Runs the registered benchmarks with the command line (repetitions default to 5, aggregates only) and prints the
// ratio table; returns the exit status.
int runAll(int argc, char** argv);

}  // namespace velkaro::bench
