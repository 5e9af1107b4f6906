// The ratio table of the benchmark programs.
#include "bench_main.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace velkaro::bench {

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            if (aggregate && run.aggregate_name != "median") continue;
            if (!aggregate && sawAggregates_) continue;
            sawAggregates_ = sawAggregates_ || aggregate;
            // The case's own name: options such as a minimum time or an iteration count are not part of it.
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
            std::string side;
            for (const char* tag : {"@ours", "@peer"}) {
                const size_t at = name.find(tag);
                if (at != std::string::npos) {
                    side = tag + 1;
                    name.erase(at, 5);
                }
            }
            if (side.empty()) continue;
            const double ns = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
            (side == "ours" ? table_[name].ours : table_[name].peer) = ns;
            // Registration order, also when the runs were interleaved.
            const auto known = family_.find(name);
            if (known == family_.end() || run.family_index < known->second) family_[name] = run.family_index;
        }
    }

    void printRatios() const {
        std::printf("\n%-48s %14s %14s %12s %12s\n", "case", "ours ns", "peer ns", "time o/p", "speed o/p");
        std::vector<std::string> order;
        for (const auto& [name, family] : family_) order.push_back(name);
        std::sort(order.begin(), order.end(),
                  [this](const std::string& a, const std::string& b) { return family_.at(a) < family_.at(b); });
        double logSum = 0;
        int rows = 0;
        for (const std::string& name : order) {
            const Pair& p = table_.at(name);
            if (p.ours <= 0 || p.peer <= 0) continue;
            std::printf("%-48s %14.1f %14.1f %12.3f %12.3f\n", name.c_str(), p.ours, p.peer, p.ours / p.peer,
                        p.peer / p.ours);
            logSum += std::log(p.peer / p.ours);
            ++rows;
        }
        if (rows > 1) std::printf("%-48s %53.3f\n", "geometric mean", std::exp(logSum / rows));
    }

private:
    struct Pair {
        double ours = 0;
        double peer = 0;
    };
    std::map<std::string, Pair> table_;
    std::map<std::string, int64_t> family_;
    bool sawAggregates_ = false;
};

}  // namespace

int runAll(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    bool repetitions = false;
    for (int i = 1; i < argc; ++i)
        repetitions = repetitions || std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
    static char defaultRepetitions[] = "--benchmark_repetitions=5";
    static char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
    if (!repetitions) {
        args.push_back(defaultRepetitions);
        args.push_back(aggregatesOnly);
    }
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}

}  // namespace velkaro::bench
