#include "app/BackupTiming.h"

std::int32_t WholeSeconds(std::uint32_t milliseconds) {
    const std::uint32_t whole = milliseconds / 1000;
    const std::uint32_t rest = milliseconds % 1000;
    const bool up = rest > 500 || (rest == 500 && whole % 2 == 1);
    // The count is held signed, as the tick count was: past 2^31 ms it reads negative.
    return static_cast<std::int32_t>(whole + (up ? 1 : 0));
}
