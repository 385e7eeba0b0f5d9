/*******************************************************************************************
 *
 *   ratio_table - every figure as a ratio to a baseline measured in the same run
 *
 *   The machines the benchmarks run on are shared and their speed drifts, so a time alone
 *   says little. Each benchmark program registers its baseline beside its figures, runs
 *   them (repeated, the median is taken) and prints one Markdown table row per figure:
 *   its time, the baseline's time, the ratio and the target. scripts/bench.sh gathers the
 *   rows of every program into one table.
 *
 *   Times are processor time of the benchmark's thread per iteration, so a figure does
 *   not change when the thread is preempted by something else on the machine.
 *
 ********************************************************************************************/
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace bench {

// The baseline of the frame figures: a bare copy of the 64000-byte frame, the unavoidable
// work of a present.
inline void copy_64000(benchmark::State& state) {
    std::vector<std::uint8_t> from(64000, 7), to(64000);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 64000);
}

struct figure {
    std::string name;     // the benchmark's registered name
    std::string baseline; // the registered name of its baseline
    double target = 0;    // the ratio it should stay within; 0: none set
    std::string what;     // the row's label in the table
};

// Keeps the median (or the only) processor time of every benchmark, in nanoseconds.
class ratio_reporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const double ns =
                r.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e9;
            const std::string& name = r.run_name.function_name;
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            (r.run_type == Run::RT_Aggregate ? median_ : single_)[name] = ns;
            for (const auto& [counter, value] : r.counters) counters_[name][counter] = value;
        }
    }

    // Nanoseconds per iteration; negative when the benchmark did not run.
    double ns(const std::string& name) const {
        if (auto it = median_.find(name); it != median_.end()) return it->second;
        if (auto it = single_.find(name); it != single_.end()) return it->second;
        return -1;
    }

    // A counter's median (or only) value; negative when there is none.
    double counter(const std::string& name, const std::string& counter) const {
        auto it = counters_.find(name);
        if (it == counters_.end()) return -1;
        auto c = it->second.find(counter);
        return c == it->second.end() ? -1 : static_cast<double>(c->second);
    }

  private:
    std::map<std::string, double> median_, single_;
    std::map<std::string, std::map<std::string, double>> counters_;
};

inline std::string format_ns(double ns) {
    char text[32];
    if (ns >= 1e6)
        std::snprintf(text, sizeof text, "%.2f ms", ns / 1e6);
    else if (ns >= 1e3)
        std::snprintf(text, sizeof text, "%.2f us", ns / 1e3);
    else
        std::snprintf(text, sizeof text, "%.1f ns", ns);
    return text;
}

// Prints the rows: | figure | time | baseline | ratio | target | verdict |
inline void print_rows(const ratio_reporter& r, const std::vector<figure>& figures) {
    std::printf("\n");
    for (const figure& f : figures) {
        const double t = r.ns(f.name), b = r.ns(f.baseline);
        if (t < 0 || b <= 0) {
            std::printf("| %s | not measured | | | | |\n", f.what.c_str());
            continue;
        }
        const double ratio = t / b;
        char ratio_text[32], target_text[32];
        std::snprintf(ratio_text, sizeof ratio_text, "%.2fx", ratio);
        if (f.target > 0)
            std::snprintf(target_text, sizeof target_text, "within %gx", f.target);
        else
            std::snprintf(target_text, sizeof target_text, "-");
        const char* verdict = f.target <= 0 ? "" : ratio <= f.target ? "met" : "missed";
        std::printf("| %s | %s | %s (%s) | %s | %s | %s |\n", f.what.c_str(), format_ns(t).c_str(),
                    format_ns(b).c_str(), f.baseline.c_str(), ratio_text, target_text, verdict);
    }
}

// How the repetitions of the benchmarks follow each other.
enum class repetitions {
    // Five of each benchmark, one benchmark after the other.
    in_turn,
    // Eleven shorter ones of each, all benchmarks' repetitions in a random order: the load of
    // the machine, which moves over seconds, then weighs alike on a figure and its baseline.
    interleaved,
};

// Runs every registered benchmark (the usual --benchmark_* flags apply; the repetitions as
// asked unless told otherwise) and prints the rows.
inline int run_and_print(int argc, char** argv, const std::vector<figure>& figures,
                         repetitions order = repetitions::in_turn) {
    std::vector<char*> args(argv, argv + argc);
    bool repetitions_given = false;
    for (char* a : args)
        repetitions_given =
            repetitions_given || std::strncmp(a, "--benchmark_repetitions", 23) == 0;
    static char five[] = "--benchmark_repetitions=5";
    static char eleven[] = "--benchmark_repetitions=11";
    static char short_ones[] = "--benchmark_min_time=0.2";
    static char random_order[] = "--benchmark_enable_random_interleaving=true";
    static char only_aggregates[] = "--benchmark_report_aggregates_only=true";
    if (!repetitions_given) {
        if (order == repetitions::interleaved) {
            args.push_back(eleven);
            args.push_back(short_ones);
            args.push_back(random_order);
        } else {
            args.push_back(five);
        }
        args.push_back(only_aggregates);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    print_rows(reporter, figures);
    return 0;
}

} // namespace bench
