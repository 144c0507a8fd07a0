#pragma once

#include <cstdint>

// An amount of bytes with four decimal places, kept as the value times 10,000 in a signed
// 64-bit integer; the largest amount is 922,337,203,685,477.5807. Every conversion and sum is
// checked and fails with an overflow rather than wrapping.
class ByteAmount {
public:
    static constexpr std::int64_t kScale = 10'000;

    constexpr ByteAmount() = default;

    static ByteAmount FromBytes(std::uint64_t bytes);
    static ByteAmount FromDouble(double bytes); // rounded to four places, half to even
    static constexpr ByteAmount FromScaled(std::int64_t scaled) { return ByteAmount(scaled); }

    constexpr std::int64_t Scaled() const { return scaled_; }
    double ToDouble() const { return static_cast<double>(scaled_) / kScale; }

    ByteAmount operator+(ByteAmount other) const;

    friend constexpr auto operator<=>(ByteAmount, ByteAmount) = default;

private:
    constexpr explicit ByteAmount(std::int64_t scaled) : scaled_(scaled) {}
    std::int64_t scaled_ = 0;
};
