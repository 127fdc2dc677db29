#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

// The bounds a benchmark checks itself. A counter over its bound (or never set) is printed when it
// is checked and once more at the end, and the program's exit status becomes 1, so that a figure
// that slipped fails wherever the benchmark is run (scripts/bench-short runs every one).
class BenchBounds
{
public:
    static void atMost(benchmark::State& state, const std::string& counter, double bound)
    {
        const auto found = state.counters.find(counter);
        if (found == state.counters.end()) {
            miss(counter + " was not measured");
            return;
        }
        const double value = found->second.value;
        // A step that never finished is -1: as much a miss as a slow one.
        if (value < 0 || value > bound) {
            char line[200];
            std::snprintf(line, sizeof line, "%s = %.1f, bound %.1f", counter.c_str(), value, bound);
            miss(line);
        }
    }

    // 0 when every bound held; prints the misses.
    static int exitCode()
    {
        for (const std::string& line : misses())
            std::fprintf(stderr, "bound missed: %s\n", line.c_str());
        return misses().empty() ? 0 : 1;
    }

private:
    static std::vector<std::string>& misses()
    {
        static std::vector<std::string> all;
        return all;
    }

    static void miss(const std::string& line)
    {
        std::fprintf(stderr, "MISSED %s\n", line.c_str());
        misses().push_back(line);
    }
};
