#include "search/ByteAmount.h"

#include "search/Failure.h"

#include <cmath>
#include <limits>

ByteAmount ByteAmount::FromBytes(std::uint64_t bytes) {
    constexpr auto kLargestWholeBytes = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() / kScale);
    if (bytes > kLargestWholeBytes) throw RuntimeFailure(FailureCode::Overflow);
    return ByteAmount(static_cast<std::int64_t>(bytes) * kScale);
}

ByteAmount ByteAmount::FromDouble(double bytes) {
    const double scaled = std::nearbyint(bytes * kScale); // the default rounding: half to even
    // 2^63 is the first double past the range; anything not below it (or NaN) overflows.
    if (!(scaled < 9223372036854775808.0 && scaled >= -9223372036854775808.0))
        throw RuntimeFailure(FailureCode::Overflow);
    return ByteAmount(static_cast<std::int64_t>(scaled));
}

ByteAmount ByteAmount::operator+(ByteAmount other) const {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(scaled_, other.scaled_, &sum)) throw RuntimeFailure(FailureCode::Overflow);
    return ByteAmount(sum);
}
