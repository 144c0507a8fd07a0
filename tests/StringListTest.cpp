/*
 * Checks that StringList gives back appended strings in append order, long and empty ones
 * included. Its Item access counts from 1 and throws RuntimeFailure outside 1 to Count, and a copy
 * compares equal. Also checks that ByteAmount holds bytes times 10,000 in an int64 and throws when
 * a value leaves that range.
 */
#include "search/ByteAmount.h"
#include "search/Failure.h"
#include "search/StringList.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

TEST(StringList, KeepsEntriesInOrderAcrossBlocks) {
    StringList list;
    std::vector<std::string> expected;
    for (int i = 0; i < 20'000; ++i) {
        expected.push_back("/project/take" + std::to_string(i) + (i % 7 == 0 ? std::string(3000, 'x') : "") + ".wav");
        list.Append(expected.back());
    }
    list.Append("");
    expected.push_back("");
    EXPECT_EQ(std::vector<std::string>(list.begin(), list.end()), expected);
    EXPECT_EQ(list.Item(1), expected.front());
    EXPECT_EQ(list.Item(list.Count()), "");
    EXPECT_THROW(list.Item(0), RuntimeFailure);
    EXPECT_THROW(list.Item(list.Count() + 1), RuntimeFailure);

    const StringList copy = list;
    EXPECT_TRUE(std::equal(copy.begin(), copy.end(), list.begin(), list.end()));
}

TEST(ByteAmount, ChecksItsRange) {
    EXPECT_EQ(ByteAmount::FromBytes(5'000'000'000ULL).ToDouble(), 5e9);
    // 922,337,203,685,477 times 10,000 is 9,223,372,036,854,770,000, just under INT64_MAX; one
    // more byte passes it, which the next line expects to throw.
    EXPECT_EQ(ByteAmount::FromBytes(922'337'203'685'477ULL).Scaled(), 9'223'372'036'854'770'000LL);
    EXPECT_THROW(ByteAmount::FromBytes(922'337'203'685'478ULL), RuntimeFailure);
    EXPECT_THROW(ByteAmount::FromScaled(INT64_MAX) + ByteAmount::FromScaled(1), RuntimeFailure);
    EXPECT_EQ(ByteAmount::FromDouble(1234.5678).Scaled(), 12'345'678);
    EXPECT_THROW(ByteAmount::FromDouble(1e19), RuntimeFailure);
}

} // namespace
