/*
 * Reads the label and UUID of a file system in two ways: from its own superblock through libblkid,
 * or from the names of udev's links under /dev/disk that resolve to the device. The link names
 * have udev's \xNN escapes undone, and a UUID can be turned into a 32-bit serial.
 */
#include "platform/linux/FileSystemProbe.h"

#include <blkid/blkid.h>

#include <cctype>
#include <filesystem>
#include <memory>

namespace platform {
namespace {

// Frees the probe on every return path, including the failed safe probe.
struct ProbeRelease {
    void operator()(blkid_struct_probe* probe) const { ::blkid_free_probe(probe); }
};

std::string ProbedValue(blkid_probe probe, const char* name) {
    const char* value = nullptr;
    // A missing value or a failed lookup gives an empty string, so a file system without a label
    // has label "".
    if (::blkid_probe_lookup_value(probe, name, &value, nullptr) != 0 || value == nullptr) return {};
    return value;
}

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

} // namespace

std::optional<FileSystemIdentity> ProbeFileSystem(const std::string& device) {
    const std::unique_ptr<blkid_struct_probe, ProbeRelease> probe(::blkid_new_probe_from_filename(device.c_str()));
    if (!probe) return std::nullopt;
    ::blkid_probe_enable_superblocks(probe.get(), 1);
    ::blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_LABEL | BLKID_SUBLKS_UUID | BLKID_SUBLKS_TYPE);
    // The safe probe refuses a device on which two file systems' signatures disagree.
    if (::blkid_do_safeprobe(probe.get()) != 0) return std::nullopt;
    return FileSystemIdentity{ProbedValue(probe.get(), "LABEL"), ProbedValue(probe.get(), "UUID")};
}

std::optional<FileSystemIdentity> IdentityFromDeviceLinks(const std::string& device) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::canonical(device, error);
    if (error) return std::nullopt;
    // Compares canonical paths, so any link chain that ends at the device matches. A link that
    // cannot be resolved gives an empty path, which never equals the resolved target. A listing
    // error ends the loop with none.
    auto nameOfLinkIn = [&target](const char* folder) -> std::optional<std::string> {
        std::error_code listing;
        for (std::filesystem::directory_iterator it(folder, listing), end; !listing && it != end;
             it.increment(listing)) {
            std::error_code ignored;
            if (std::filesystem::canonical(it->path(), ignored) == target)
                return UnescapeDeviceLinkName(it->path().filename().string());
        }
        return std::nullopt;
    };
    const auto label = nameOfLinkIn("/dev/disk/by-label");
    const auto uuid = nameOfLinkIn("/dev/disk/by-uuid");
    // Finding just one of the two is enough; the other is left empty.
    if (!label && !uuid) return std::nullopt;
    return FileSystemIdentity{label.value_or(""), uuid.value_or("")};
}

std::string UnescapeDeviceLinkName(std::string_view name) {
    std::string text;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // The `i + 3 < size` test ensures both hex digits exist. In "MI\x20DISCO", the backslash
        // and "x20" become one space, and `i` skips past them.
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && IsHexDigit(name[i + 2]) &&
            IsHexDigit(name[i + 3])) {
            text += static_cast<char>(std::stoi(std::string(name.substr(i + 2, 2)), nullptr, 16));
            i += 3;
        } else {
            text += name[i];
        }
    }
    return text;
}

std::optional<std::uint32_t> SerialFromUuid(std::string_view uuid) {
    std::string digits;
    for (char c : uuid) {
        if (c == '-') continue;
        if (!IsHexDigit(c)) return std::nullopt;
        digits += c;
    }
    if (digits.empty()) return std::nullopt;
    // Sixteen digits are NTFS's 64-bit serial, and only its low half, the last 8 digits, is kept.
    if (digits.size() == 16) digits.erase(0, 8);
    std::uint32_t serial = 0;
    // XORs 8-digit words taken from the end, so a shorter leftover at the front forms its own
    // word. "ABCD-1234" is a single word, 0xABCD1234.
    for (std::size_t end = digits.size(); end > 0;) {
        const std::size_t start = end > 8 ? end - 8 : 0;
        serial ^= static_cast<std::uint32_t>(std::stoul(digits.substr(start, end - start), nullptr, 16));
        end = start;
    }
    return serial;
}

} // namespace platform
