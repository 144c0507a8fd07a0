#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// What a file system says of itself.
struct FileSystemIdentity {
    std::string label; // empty for a file system without one
    std::string uuid;  // as its tools show it: "ABCD-1234" on FAT, "1b4e28ba-2fa1-11d2-883f-0016d3cca427" on ext4
};

// The label and UUID that the file system on `device` (a block device, or an image file) keeps
// in its own superblock, read with libblkid; none when the device cannot be read (another user's
// disk) or holds no file system that libblkid knows.
std::optional<FileSystemIdentity> ProbeFileSystem(const std::string& device);

// The label and UUID that udev tells of `device` in the names of its links in /dev/disk, for a
// device that this user may not read; none where udev keeps no such links.
std::optional<FileSystemIdentity> IdentityFromDeviceLinks(const std::string& device);

// A link name of /dev/disk with udev's escapes undone: "MI\x20DISCO" is "MI DISCO".
std::string UnescapeDeviceLinkName(std::string_view name);

// The 32-bit serial number that a UUID stands for: on FAT and exFAT the UUID is the serial itself
// ("ABCD-1234" is 0xABCD1234); of NTFS's 64-bit serial Windows shows the low half; a longer UUID
// is folded by XOR of its 32-bit words. None for text that is not a UUID.
std::optional<std::uint32_t> SerialFromUuid(std::string_view uuid);

} // namespace platform
