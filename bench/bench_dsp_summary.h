// What the DSP benchmarks share: each benchmark run as repetitions whose minimum and median are
// kept, and the closing table that sets the figures of the goals beside their references (FFTW,
// the block's real time, the goal itself).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

inline constexpr int kBenchRepetitions = 21;
inline constexpr double kBenchRepetitionSeconds = 0.05;

// Minimum and median of a benchmark's repetitions, in microseconds per iteration.
struct TBenchFigure {
    double Min = 0.0;
    double Median = 0.0;
    bool Seen = false;
};

// Runs a benchmark as repetitions and reports only their aggregates, the minimum among them
// (for ->Apply on a registration).
inline void Repeated(benchmark::internal::Benchmark* b) {
    b->Repetitions(kBenchRepetitions)
        ->MinTime(kBenchRepetitionSeconds)
        ->DisplayAggregatesOnly(true)
        ->Unit(benchmark::kMicrosecond)
        ->ComputeStatistics("min", [](const std::vector<double>& v) {
            return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
        });
}

// The console report, keeping the minimum and median of each benchmark by its name.
class TFigureReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Aggregate) {
                continue;
            }
            const double us =
                r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e6;
            std::string name = r.run_name.function_name;
            if (!r.run_name.args.empty()) {
                name += "/" + r.run_name.args;
            }
            TBenchFigure& f = Figures[name];
            if (r.aggregate_name == "min") {
                f.Min = us;
                f.Seen = true;
            } else if (r.aggregate_name == "median") {
                f.Median = us;
            }
        }
    }

    // The figure of a benchmark, or nullptr when it did not run.
    const TBenchFigure* Find(const std::string& name) const {
        const auto it = Figures.find(name);
        return it != Figures.end() && it->second.Seen ? &it->second : nullptr;
    }

private:
    std::map<std::string, TBenchFigure> Figures;
};

// Runs the registered benchmarks with the reporter; false when the arguments were bad. The
// repetitions of all benchmarks run interleaved in random order (unless the command line says
// otherwise), so a change in the machine's load falls on a figure and its reference alike.
inline bool RunBenchmarks(int argc, char** argv, TFigureReporter& reporter) {
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args(argv, argv + argc);
    args.insert(args.begin() + (argc > 0 ? 1 : 0), interleave);
    argc = static_cast<int>(args.size());
    args.push_back(nullptr);
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return false;
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}

// One line of the closing table: a figure as min and median, in microseconds and as a share of
// a 50 ms block, against a goal on that share.
inline void PrintRealTimeGoal(const TFigureReporter& reporter, const char* label,
                              const std::string& name, double goalPercent) {
    constexpr double kBlockUs = 50000.0;
    const TBenchFigure* f = reporter.Find(name);
    if (f == nullptr) {
        std::printf("%-40s not run\n", label);
        return;
    }
    const double share = f->Min / kBlockUs * 100.0;
    std::printf("%-40s min %7.1f us  median %7.1f us  = %5.3f %% of real time (median %5.3f %%)"
                "  goal <= %.1f %%: %s\n",
                label, f->Min, f->Median, share, f->Median / kBlockUs * 100.0, goalPercent,
                share <= goalPercent ? "met" : "NOT met");
}

// One line of the closing table: a figure beside its reference, the ratio against a goal.
inline void PrintRatioGoal(const TFigureReporter& reporter, const char* label,
                           const std::string& name, const std::string& referenceName,
                           const char* referenceLabel, double goalRatio) {
    const TBenchFigure* f = reporter.Find(name);
    const TBenchFigure* ref = reporter.Find(referenceName);
    if (f == nullptr) {
        std::printf("%-40s not run\n", label);
        return;
    }
    if (ref == nullptr) {
        std::printf("%-40s min %7.1f us  median %7.1f us  %s not run\n", label, f->Min, f->Median,
                    referenceLabel);
        return;
    }
    const double ratio = f->Min / ref->Min;
    std::printf("%-40s min %7.1f us  median %7.1f us  %s min %7.1f us  median %7.1f us"
                "  ratio %.2f (median %.2f)  goal <= %.1f: %s\n",
                label, f->Min, f->Median, referenceLabel, ref->Min, ref->Median, ratio,
                f->Median / ref->Median, goalRatio, ratio <= goalRatio ? "met" : "NOT met");
}
