#pragma once

// The threshold texts an operator may type, as Trial and Execute both read them: each clamps
// the number to 0..255, hands the binarizer the rounded level and writes a clamped value back.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace qel::test {

struct ThresholdCase {
    const char* name;
    const char* text; // as typed
    int used; // the level the binarizer is given
    const char* shown; // the threshold box afterwards
    friend void PrintTo(const ThresholdCase& row, std::ostream* os) { *os << row.name; }
};

inline const ThresholdCase typedThresholds[] = {
    {"Above", "300", 255, " 255"},
    {"Negative", "-7", 0, " 0"},
    {"Top", "255", 255, "255"},
    {"Bottom", "0", 0, "0"},
    {"Default", "128", 128, "128"},
    {"HalfDown", "127.5", 128, "127.5"},
    {"HalfUp", "128.5", 128, "128.5"},
    {"NoNumber", "abc", 0, "abc"},
    {"TooLargeForThirtyTwoBits", "99999999999", 0, "99999999999"},
};

inline std::string thresholdCaseName(const ::testing::TestParamInfo<ThresholdCase>& info)
{
    return info.param.name;
}

} // namespace qel::test
