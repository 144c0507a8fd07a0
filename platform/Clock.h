#pragma once

#include <cstdint>

namespace platform {

// Milliseconds since the system started, as a 32-bit count that wraps after 49.7 days.
std::uint32_t TickCount();

} // namespace platform
