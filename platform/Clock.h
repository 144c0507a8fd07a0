#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Milliseconds since the system started, as a 32-bit count that wraps after 49.7 days.
std::uint32_t TickCount();

// The current local time of day, written in the user's time format.
std::string TimeOfDayText();

} // namespace platform
