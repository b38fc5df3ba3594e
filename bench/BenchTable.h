// The rows every benchmark here prints for bench/run.sh, which gathers them into one table.
// Each figure is measured side by side with its yardstick in the same run, so that the noise of
// the machine hits both alike: the ratio is what counts, never a time alone.
// A row is one line: "@|what|ratio|goal|met or missed|the two figures".
#pragma once

#include <cstdio>
#include <string>

namespace benchtable {

inline std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

inline void Row(const std::string& what, const std::string& ratio, const std::string& goal,
                bool met, const std::string& figures) {
    std::printf("@|%s|%s|%s|%s|%s\n", what.c_str(), ratio.c_str(), goal.c_str(),
                goal.empty() ? "" : (met ? "met" : "missed"), figures.c_str());
    std::fflush(stdout);
}

// A ratio against a goal of at most `goal` (0: reported only).
inline void RatioRow(const std::string& what, double ratio, double goal,
                     const std::string& figures) {
    Row(what, Fixed(ratio, 2), goal > 0 ? "≤ " + Fixed(goal, 1) : "", ratio <= goal, figures);
}

}  // namespace benchtable
