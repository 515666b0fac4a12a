// Console reporter for the core benchmarks that also prints, after the
// runs, the time ratio of each (ours, reference) pair.
#pragma once

#include "bench/bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace hx_bench
{
    class RATIO_REPORTER : public benchmark::ConsoleReporter
    {
    public:
        // Single runs by their name; of repeated ones, the median.
        void ReportRuns(const std::vector<Run>& runs) override
        {
            for (const Run& run : runs)
                if (run.run_type == Run::RT_Iteration)
                    times[run.benchmark_name()] = run.GetAdjustedRealTime();
                else if (run.aggregate_name == "median")
                    times[run.run_name.str()] = run.GetAdjustedRealTime();
            ConsoleReporter::ReportRuns(runs);
        }

        // The time of a benchmark by its name (the median when repeated);
        // negative when it did not run.
        double time_of(const std::string& name) const
        {
            const auto found = times.find(name);
            return found == times.end() ? -1.0 : found->second;
        }

        void print_ratios(const std::vector<std::pair<std::string, std::string>>& pairs)
        {
            if (bench_support::short_run())
            {
                std::printf("\nratio: - (short run)\n");
                return;
            }
            std::printf("\nratio (ours / reference; below 1 is faster)\n");
            for (const auto& [ours, reference] : pairs)
                if (times.count(ours) && times.count(reference))
                    // Three significant digits: a ratio far below 1 still
                    // says something.
                    std::printf("  %-26s / %-34s %8.3g\n", ours.c_str(), reference.c_str(),
                                times[ours] / times[reference]);
        }

    private:
        std::map<std::string, double> times;
    };

    // Every pair is compared over this many samples of each side.
    constexpr int SAMPLES = 5;

    // The command line with the flags that run each benchmark samples times
    // in a random order among the others (so that a change in the machine's
    // load falls on both sides of a ratio) and report medians; flags given
    // on the command line come after these and override them. Initialises
    // the library with them.
    class INTERLEAVED_ARGS
    {
    public:
        INTERLEAVED_ARGS(int& argc, char**& argv, int samples)
        {
            // A short run: one sample of each, over as few iterations as
            // the library allows.
            if (bench_support::short_run())
                flags = {"--benchmark_min_time=0.001"};
            else if (samples > 1)
                flags = {"--benchmark_repetitions=" + std::to_string(samples),
                         "--benchmark_enable_random_interleaving=true", "--benchmark_report_aggregates_only=true"};
            args.push_back(argv[0]);
            for (std::string& flag : flags)
                args.push_back(flag.data());
            for (int i = 1; i < argc; ++i)
                args.push_back(argv[i]);
            args.push_back(nullptr);
            argc = static_cast<int>(args.size()) - 1;
            argv = args.data();
            benchmark::Initialize(&argc, argv);
        }

    private:
        std::vector<std::string> flags;
        std::vector<char*> args;
    };

    // main() of a benchmark executable: run, then print the ratios of the
    // medians of samples runs of each side (see INTERLEAVED_ARGS).
    inline int run(int argc, char** argv, const std::vector<std::pair<std::string, std::string>>& pairs,
                   int samples = SAMPLES)
    {
        INTERLEAVED_ARGS interleaved(argc, argv, samples);
        RATIO_REPORTER reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        reporter.print_ratios(pairs);
        benchmark::Shutdown();
        return 0;
    }
}
