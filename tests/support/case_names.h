// Parameterised cases take their test names from their `name` member, so
// that ctest and a failure say which row of the table it was. The CMake
// files discover tests with NO_PRETTY_VALUES: the name says it all, and
// gtest's print of a case would be its bytes.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

struct by_case_name {
    // gtest's names hold letters, digits and underscores only.
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        std::string name = info.param.name;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    }
};
