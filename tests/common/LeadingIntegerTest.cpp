#include "common/LeadingInteger.h"

#include <gtest/gtest.h>

#include <limits>

// Stored versions, preset formats and window widths are all read this way.
TEST (LeadingInteger, ReadsLikeTheOldVersionParser)
{
    const struct { const char* text; int expected; } cases[] = {
        { "2", 2 }, { "  2.0.0", 2 }, { "+3", 3 }, { "-1", -1 }, { "10abc", 10 }, { "abc", 0 }, { "", 0 },
        { " - 4", 0 }, { "99999999999999999999", std::numeric_limits<int>::max() },
        { "-99999999999999999999", std::numeric_limits<int>::min() },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vek::leadingInteger (c.text), c.expected) << '"' << c.text << '"';
}
