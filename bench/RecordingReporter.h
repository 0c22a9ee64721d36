#pragma once

#include <benchmark/benchmark.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

namespace qel::bench {

// The console report, which also keeps every run's time (in the benchmark's unit, milliseconds
// here) by name, so that a benchmark can print ratio lines after its runs.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    RecordingReporter()
        : ConsoleReporter(OO_Tabular) // plain text: the output goes into logs and the README
    {
    }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_milliseconds[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // NaN when the benchmark did not run.
    double milliseconds(const std::string& name) const
    {
        const auto found = m_milliseconds.find(name);
        return found == m_milliseconds.end() ? std::numeric_limits<double>::quiet_NaN()
                                             : found->second;
    }

private:
    std::map<std::string, double> m_milliseconds;
};

} // namespace qel::bench
