#pragma once

#include <cstdint>

// A tick count in whole seconds: milliseconds divided by 1000 and rounded to the nearest whole
// number, a half going to the even neighbour. Each reading is rounded on its own, so a duration
// taken from two readings can be off by up to a second either way.
std::int32_t WholeSeconds(std::uint32_t milliseconds);
