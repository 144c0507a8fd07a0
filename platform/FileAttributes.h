#pragma once

#include <cstdint>

namespace platform {

// The attribute bits of a listed entry, with the values that a Windows listing uses, so that
// filters and callers written against those values mean the same thing on every platform.
// How each bit is derived on a given system is written down next to that system's listing.
class FileAttributes {
public:
    static constexpr std::uint32_t ReadOnly = 1;
    static constexpr std::uint32_t Hidden = 2;
    static constexpr std::uint32_t System = 4;
    static constexpr std::uint32_t Directory = 16;
    static constexpr std::uint32_t Archive = 32;
    static constexpr std::uint32_t ReparsePoint = 1024;

    constexpr FileAttributes() = default;
    constexpr explicit FileAttributes(std::uint32_t bits) : bits_(bits) {}

    constexpr std::uint32_t Bits() const { return bits_; }
    constexpr bool Has(std::uint32_t bit) const { return (bits_ & bit) != 0; }

    friend constexpr bool operator==(FileAttributes, FileAttributes) = default;

private:
    std::uint32_t bits_ = 0;
};

} // namespace platform
