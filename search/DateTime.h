#pragma once

#include "platform/FileTimes.h"

// A date and time as days since 30 December 1899 at midnight, local time, the fraction being the
// time of day. Before that day the whole part counts days back while the fraction still counts
// forward in the day: -1.25 is 29 December 1899 at 06:00. The value 0 also stands for "no date".
class DateTime {
public:
    constexpr DateTime() = default;
    constexpr explicit DateTime(double days) : days_(days) {}

    static DateTime FromParts(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
    // A file's moment in local time, to the second; 0 when it cannot be converted.
    static DateTime FromFileTime(platform::FileTime time);

    constexpr double Days() const { return days_; }
    constexpr bool IsSet() const { return days_ != 0; }

    DateTime DateOnly() const;        // the calendar date, at midnight
    DateTime TimeToTheMinute() const; // the time of day on day 0, seconds dropped

    friend constexpr bool operator==(DateTime, DateTime) = default;
    friend constexpr auto operator<=>(DateTime a, DateTime b) { return a.days_ <=> b.days_; }

private:
    double days_ = 0;
};
