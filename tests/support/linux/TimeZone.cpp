/*
 * Sets TZ for the process and calls tzset so that the C time functions use the new zone. The
 * destructor puts back the earlier TZ, or unsets it, but only if setting it succeeded.
 */
#include "support/TimeZone.h"

#include <cstdlib>
#include <ctime>

namespace testing_support {

ScopedTimeZone::ScopedTimeZone(const std::string& zone) {
    // Copied now, because the pointer from getenv may not survive the setenv below.
    if (const char* current = std::getenv("TZ")) previous_ = current;
    changed_ = ::setenv("TZ", zone.c_str(), 1) == 0;
    ::tzset();
    inEffect_ = changed_;
}

ScopedTimeZone::~ScopedTimeZone() {
    if (!changed_) return;
    if (previous_)
        ::setenv("TZ", previous_->c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

} // namespace testing_support
