#pragma once

#include "platform/FolderCopy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace testing_support {

// The copy's reports go from the totals, with nothing done, to every file and byte done, never
// going back and always with the same totals.
inline void ExpectProgressFromTotalsToTheLastFile(const std::vector<platform::CopyProgress>& reports,
                                                  std::uint64_t files, std::uint64_t bytes) {
    ASSERT_GE(reports.size(), files + 1); // the totals, then each file
    EXPECT_EQ(reports.front().filesDone, 0u);
    EXPECT_EQ(reports.front().bytesDone, 0u);
    EXPECT_EQ(reports.back().filesDone, files);
    EXPECT_EQ(reports.back().bytesDone, bytes);
    for (std::size_t i = 0; i < reports.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reports[i].filesTotal, files);
        EXPECT_EQ(reports[i].bytesTotal, bytes);
        if (i > 0) {
            EXPECT_GE(reports[i].filesDone, reports[i - 1].filesDone);
            EXPECT_GE(reports[i].bytesDone, reports[i - 1].bytesDone);
        }
    }
}

} // namespace testing_support
