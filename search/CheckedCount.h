#pragma once

#include "search/Failure.h"

#include <cstdint>

// Adds one to a 32-bit count; a count that would pass its largest value is an overflow.
inline void AddOne(std::int32_t& count) {
    if (__builtin_add_overflow(count, 1, &count)) throw RuntimeFailure(FailureCode::Overflow);
}
