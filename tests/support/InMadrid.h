#pragma once

#include "support/TempFolder.h"
#include "support/TimeZone.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace testing_support {

// Runs a test in the time zone of Madrid, and restores the machine's afterwards. Where the process
// cannot choose its zone (Windows), the machine must be in Madrid's already.
class InMadridTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!zone_.InEffect()) GTEST_SKIP() << "the time zone of Madrid cannot be had here";
    }

    // Sets a file's modification (and access) time to a moment given in UTC.
    static void Touch(const std::string& path, int year, int month, int day, int hour, int minute, int second = 0) {
        using namespace std::chrono;
        SetFileTimes(path,
                     sys_days(std::chrono::year(year) / month / day) + hours(hour) + minutes(minute) + seconds(second));
    }

private:
    ScopedTimeZone zone_{"Europe/Madrid"};
};

} // namespace testing_support
