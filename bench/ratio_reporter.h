// Console reporter for the core benchmarks that also prints, after the
// runs, the time ratio of each (ours, reference) pair.
#pragma once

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
        void ReportRuns(const std::vector<Run>& runs) override
        {
            for (const Run& run : runs)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
            ConsoleReporter::ReportRuns(runs);
        }

        void print_ratios(const std::vector<std::pair<std::string, std::string>>& pairs)
        {
            std::printf("\nratio (ours / reference; below 1 is faster)\n");
            for (const auto& [ours, reference] : pairs)
                if (times.count(ours) && times.count(reference))
                    std::printf("  %-26s / %-34s %6.2f\n", ours.c_str(), reference.c_str(),
                                times[ours] / times[reference]);
        }

    private:
        std::map<std::string, double> times;
    };

    // main() of a benchmark executable: run, then print the ratios.
    inline int run(int argc, char** argv, const std::vector<std::pair<std::string, std::string>>& pairs)
    {
        benchmark::Initialize(&argc, argv);
        RATIO_REPORTER reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        reporter.print_ratios(pairs);
        benchmark::Shutdown();
        return 0;
    }
}
