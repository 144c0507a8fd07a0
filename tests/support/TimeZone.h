#pragma once

#include <optional>
#include <string>

namespace testing_support {

// Runs the test process in a time zone of the tz database, such as "Europe/Madrid", and puts the
// previous one back at the end. Where a process cannot choose its own zone (Windows takes the
// machine's), it only tells whether the machine is in that zone already, and the tests that need
// the zone are skipped elsewhere; scripts/test runs wine in Madrid's zone.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const std::string& zone);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

    bool InEffect() const { return inEffect_; }

private:
    bool inEffect_ = false;
    bool changed_ = false;
    std::optional<std::string> previous_;
};

} // namespace testing_support
