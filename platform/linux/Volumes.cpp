#include "platform/Volumes.h"

#include "platform/linux/DriveKinds.h"
#include "platform/linux/FileSystemProbe.h"
#include "platform/linux/MountLook.h"
#include "platform/linux/MountTable.h"

#include <filesystem>
#include <fstream>

namespace platform {
namespace {

bool IsRemovableDisk(const std::string& source) {
    std::error_code error;
    const std::filesystem::path device = std::filesystem::canonical(source, error);
    if (error) return false;
    // /sys/class/block/<name>/removable is on the whole disk; a partition's disk is its parent.
    const std::filesystem::path block = std::filesystem::canonical("/sys/class/block" / device.filename(), error);
    if (error) return false;
    for (const auto& folder : {block, block.parent_path()}) {
        std::ifstream flag(folder / "removable");
        int removable = 0;
        if (flag >> removable) return removable == 1;
    }
    return false;
}

// The label and UUID of a mount's file system: from its device where this user may read it,
// else from what udev tells of the device.
std::optional<FileSystemIdentity> IdentityOfMount(const MountEntry& mount) {
    std::vector<std::string> devices;
    if (mount.source.rfind("/dev/", 0) == 0) devices.push_back(mount.source);
    // Some systems name the root's device "/dev/root", which does not exist; its number does.
    devices.push_back("/dev/block/" + mount.device);
    for (const std::string& device : devices)
        if (auto identity = ProbeFileSystem(device)) return identity;
    for (const std::string& device : devices)
        if (auto identity = IdentityFromDeviceLinks(device)) return identity;
    return std::nullopt;
}

} // namespace

std::string RootOfDriveText(const std::string& driveText, DriveTextRule) { return driveText; }

DriveType DriveTypeOf(const std::string& path) {
    if (path.empty()) return DriveType::NoRootDir;
    const auto look = LookAtPath(path, false);
    // A mount that does not answer keeps its kind, as a drive without a medium does: its row is
    // found by the path's text.
    const auto mount = look ? MountOfLook(*look) : MountByPathText(path, ReadMountTable());
    return mount ? ClassifyDrive(*mount, IsRemovableDisk) : DriveType::NoRootDir;
}

std::optional<VolumeInformation> QueryVolume(const std::string& path) {
    if (path.empty()) return std::nullopt;
    const auto look = LookAtPath(path, true);
    if (!look || !look->spaceKnown) return std::nullopt;
    const auto mount = MountOfLook(*look);
    if (!mount) return std::nullopt;
    VolumeInformation information;
    information.fileSystem = mount->type;
    const auto identity = IdentityOfMount(*mount);
    if (identity) information.label = identity->label;
    if (const auto serial = identity ? SerialFromUuid(identity->uuid) : std::nullopt) {
        information.serialNumber = *serial;
    } else {
        // A file system without a UUID (tmpfs, a network share) is told apart by the id that the
        // kernel gives it.
        const std::uint64_t id = look->fileSystemId;
        information.serialNumber = static_cast<std::uint32_t>(id ^ (id >> 32));
    }
    return information;
}

DiskSpace DiskSpaceOf(const std::string& path) {
    if (path.empty()) return {};
    const auto look = LookAtPath(path, true);
    if (!look || !look->spaceKnown) return {};
    const std::uint64_t unit = look->blockSize;
    return {look->blocksAvailable * unit, look->blocks * unit, look->blocksFree * unit};
}

} // namespace platform
