// The drive queries and path roots where drives are the mount table's volumes, and the names that
// a Linux listing never shows.

#include "platform/linux/DriveKinds.h"
#include "platform/linux/FileSystemProbe.h"
#include "platform/linux/MountTable.h"
#include "search/Failure.h"
#include "support/Isolation.h"
#include "support/SearchRecorder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <map>
#include <set>

namespace {

using testing_support::SearchBench;
using testing_support::TempFolder;

TEST(DriveHelpers, RootFileSystemAndAPathOfNoVolume) {
    SearchBench bench;
    const auto& engine = *bench.engine;
    const std::string type = engine.GetDriveType("/");
    EXPECT_TRUE(type == "DRIVE_FIXED" || type == "DRIVE_REMOVABLE" || type == "DRIVE_REMOTE") << type;
    EXPECT_EQ(engine.GetDriveType("/proc/no/such/folder"), "DRIVE_NO_ROOT_DIR");
    EXPECT_EQ(engine.GetDriveType(""), "DRIVE_NO_ROOT_DIR");
    EXPECT_EQ(engine.GetDriveType("/dev/shm"), "DRIVE_RAMDISK");
    EXPECT_EQ(engine.GetDriveType("/proc"), "DRIVE_NO_ROOT_DIR"); // the kernel's own: no drive

    EXPECT_TRUE(engine.DriveIsReady("/"));
    EXPECT_FALSE(engine.DriveIsReady("/no/such/volume"));
    // The busy pointer covered the whole application during each query.
    ASSERT_EQ(bench.ui.pointers.size(), 4u);
    EXPECT_EQ(bench.ui.pointers[0].window, 0u);
    EXPECT_EQ(bench.ui.pointers[0].pointer, platform::MousePointer::Hourglass);
    EXPECT_EQ(bench.ui.pointers[1].pointer, platform::MousePointer::Default);
}

// Every drive type from a row of the mount table as the kernel writes it; `removable` stands for
// what the disk itself says.
TEST(DriveKinds, EveryDriveTypeFromARowOfTheMountTable) {
    using platform::DriveType;
    const struct {
        const char* line;
        DriveType type;
        const char* mountPoint;
    } cases[] = {
        {"22 28 0:21 / /proc rw,relatime - proc proc rw", DriveType::NoRootDir, "/proc"},
        {"42 32 0:39 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw", DriveType::NoRootDir, "/sys/fs/cgroup/unified"},
        {"90 28 7:3 / /snap/core22/1122 ro - squashfs /dev/loop3 ro", DriveType::NoRootDir, "/snap/core22/1122"},
        {"91 28 0:50 / /mnt/nas rw - autofs systemd-1 rw,fd=44", DriveType::NoRootDir, "/mnt/nas"},
        {"92 91 0:51 / /mnt/nas rw - nfs4 nas:/export/audio rw", DriveType::Remote, "/mnt/nas"},
        {"93 28 0:52 / /mnt/estudio rw shared:7 - cifs //estudio/tomas rw", DriveType::Remote, "/mnt/estudio"},
        {"94 28 0:53 / /home/sonido/remoto rw - fuse.sshfs sonido@estudio:/audio rw", DriveType::Remote,
         "/home/sonido/remoto"},
        {"95 28 11:0 / /media/sonido/CD\\040DE\\040AUDIO ro - iso9660 /dev/sr0 ro", DriveType::CdRom,
         "/media/sonido/CD DE AUDIO"},
        {"96 28 11:1 / /media/sonido/BD ro - udf /dev/sr1 ro", DriveType::CdRom, "/media/sonido/BD"},
        {"26 24 0:24 / /dev/shm rw - tmpfs tmpfs rw", DriveType::RamDisk, "/dev/shm"},
        {"97 28 252:0 / /mnt/rapido rw - ext4 /dev/zram0 rw", DriveType::RamDisk, "/mnt/rapido"},
        {"98 28 8:17 / /media/sonido/MI\\040DISCO rw - vfat /dev/sdb1 rw", DriveType::Removable,
         "/media/sonido/MI DISCO"},
        {"99 28 8:18 / /media/sonido/NTFS rw - fuseblk /dev/sdb2 rw", DriveType::Removable, "/media/sonido/NTFS"},
        {"28 1 254:0 / / rw - ext4 /dev/vda rw", DriveType::Fixed, "/"},
        {"30 1 0:41 /@home /home rw - btrfs /dev/nvme0n1p2 rw", DriveType::Fixed, "/home"},
        {"31 1 0:42 / / rw - overlay overlay rw,lowerdir=/a,upperdir=/b", DriveType::Fixed, "/"},
        {"32 28 0:54 / /home/sonido/cifrado rw - fuse.gocryptfs /home/sonido/.cifrado rw", DriveType::Unknown,
         "/home/sonido/cifrado"},
        {"33 28 8:33 / /media/sonido/A\\134B\\011C\\012D rw - exfat /dev/sdc1 rw", DriveType::Removable,
         "/media/sonido/A\\B\tC\nD"},
    };
    const auto removable = [](const std::string& source) {
        return source == "/dev/sdb1" || source == "/dev/sdb2" || source == "/dev/sdc1";
    };
    for (const auto& c : cases) {
        const auto row = platform::ParseMountInfoLine(c.line);
        ASSERT_TRUE(row) << c.line;
        EXPECT_EQ(row->mountPoint, c.mountPoint) << c.line;
        EXPECT_EQ(platform::ClassifyDrive(*row, removable), c.type) << c.line;
        EXPECT_EQ(platform::IsDrive(*row), c.type != DriveType::NoRootDir) << c.line;
    }
    const auto overlay = platform::ParseMountInfoLine(
        "31 1 0:42 /proj\\040a / rw shared:1 master:2 - overlay My\\040overlay rw,lowerdir=/a\\040b:/c,upperdir=/d");
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->id, 31u);
    EXPECT_EQ(overlay->device, "0:42");
    EXPECT_EQ(overlay->root, "/proj a");
    EXPECT_EQ(overlay->source, "My overlay");
    EXPECT_EQ(overlay->superOptions, "rw,lowerdir=/a b:/c,upperdir=/d");
    EXPECT_EQ(platform::ClassifyDrive(platform::MountEntry{}, removable),
              DriveType::Unknown); // a mount not in the table
    EXPECT_FALSE(platform::ParseMountInfoLine("no mount here"));
}

// The list of drives and the drive types come from one classification: on this machine, a mount
// point is among the drives exactly when its type is a drive's.
TEST(DriveHelpers, DriveListAndDriveTypesAgree) {
    SearchBench bench;
    const auto drives = bench.engine->ColDrives();
    const std::set<std::string> listed(drives->begin(), drives->end());
    std::map<std::string, platform::MountEntry> shown; // a later mount over a point hides the earlier
    for (platform::MountEntry& row : platform::ReadMountTable()) shown[row.mountPoint] = std::move(row);
    ASSERT_FALSE(shown.empty());
    for (const auto& [mountPoint, row] : shown) {
        if (!std::filesystem::is_directory(mountPoint)) continue; // a file mounted over a file
        const std::string root = mountPoint == "/" ? mountPoint : mountPoint + "/";
        const std::string type = bench.engine->GetDriveType(root);
        EXPECT_EQ(listed.count(root) == 1, type != "DRIVE_NO_ROOT_DIR") << root << " (" << row.type << ") " << type;
    }
    EXPECT_EQ(listed.count("/proc/"), 0u);
}

// btrfs gives each subvolume a device number of its own, which no row of the mount table holds;
// the drive is found by its mount all the same, and the volume tells its label and serial.
TEST(DriveHelpers, FileOnABtrfsSubvolumeKnowsItsDrive) {
    if (!testing_support::UsePrivateMounts()) GTEST_SKIP() << "no mount namespace of its own";
    TempFolder scratch;
    const std::string image = scratch.SparseFile("disk.img", 200 * 1024 * 1024);
    ASSERT_EQ(testing_support::RunProgram(
                  {"mkfs.btrfs", "-q", "-L", "MI DISCO", "-U", "1b4e28ba-2fa1-11d2-883f-0016d3cca427", image}),
              0)
        << "mkfs.btrfs (btrfs-progs)";
    std::string why;
    const auto disk = testing_support::ScopedMount::Image("btrfs", image, scratch / "disk", why);
    if (!disk) GTEST_SKIP() << why;
    ASSERT_EQ(testing_support::RunProgram({"btrfs", "-q", "subvolume", "create", scratch / "disk/Tomas"}), 0);
    const std::string take = scratch.File("disk/Tomas/take.wav");
    struct stat subvolume {
    }, root{};
    ASSERT_EQ(::stat(take.c_str(), &subvolume), 0);
    ASSERT_EQ(::stat((scratch / "disk").c_str(), &root), 0);
    ASSERT_NE(subvolume.st_dev, root.st_dev); // what the mount table cannot match

    SearchBench bench;
    const auto& engine = *bench.engine;
    EXPECT_EQ(engine.GetDriveType(take), "DRIVE_FIXED"); // a loop device says it is not removable
    EXPECT_EQ(engine.GetDriveFromPath(take), scratch / "disk/");
    std::int32_t serial = 0;
    std::string label, fileSystem;
    engine.GetDriveInfo(take, &serial, &label, &fileSystem);
    EXPECT_EQ(fileSystem, "btrfs");
    EXPECT_EQ(label, "MI DISCO"); // read from the file system itself, space and all
    EXPECT_EQ(serial,
              static_cast<std::int32_t>(0x1b4e28bau ^ 0x2fa111d2u ^ 0x883f0016u ^ 0xd3cca427u)); // its UUID, folded
    EXPECT_TRUE(engine.DriveIsReady(scratch / "disk"));
}

// A FAT volume's serial number is what its UUID shows, not an id that the kernel derives from the
// USB port the stick is in.
TEST(FileSystemProbe, FatVolumeSerialIsItsUuid) {
    TempFolder scratch;
    const std::string image = scratch / "stick.img";
    ASSERT_EQ(testing_support::RunProgram({"mkfs.fat", "-C", image, "1440", "-n", "MI DISCO", "-i", "ABCD1234"}), 0)
        << "mkfs.fat (dosfstools)";
    const auto identity = platform::ProbeFileSystem(image);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->label, "MI DISCO");
    EXPECT_EQ(identity->uuid, "ABCD-1234");
    EXPECT_EQ(platform::SerialFromUuid(identity->uuid), 0xABCD1234u);
    EXPECT_FALSE(platform::ProbeFileSystem(scratch.File("blank.img", std::string(64 * 1024, '\0'))));
    EXPECT_FALSE(platform::ProbeFileSystem(scratch / "missing.img"));
}

TEST(FileSystemProbe, SerialNumbersFromUuids) {
    const struct {
        const char* uuid;
        std::optional<std::uint32_t> serial;
    } cases[] = {
        {"ABCD-1234", 0xABCD1234u}, // FAT, exFAT: the serial itself
        {"abcd-1234", 0xABCD1234u},
        {"0A1B2C3D4E5F6789", 0x4E5F6789u}, // NTFS: the low half, as Windows shows it
        {"1b4e28ba-2fa1-11d2-883f-0016d3cca427", 0x1b4e28bau ^ 0x2fa111d2u ^ 0x883f0016u ^ 0xd3cca427u},
        {"1234", 0x1234u},
        {"", std::nullopt},
        {"not-a-uuid", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::SerialFromUuid(c.uuid), c.serial) << c.uuid;
}

TEST(FileSystemProbe, DeviceLinkNamesLoseUdevsEscapes) {
    EXPECT_EQ(platform::UnescapeDeviceLinkName("MI\\x20DISCO"), "MI DISCO");
    EXPECT_EQ(platform::UnescapeDeviceLinkName("Grabaci\\xc3\\xb3n\\x2fA"), "Grabación/A");
    EXPECT_EQ(platform::UnescapeDeviceLinkName("plain\\x2"), "plain\\x2"); // not an escape
    EXPECT_EQ(platform::UnescapeDeviceLinkName("ABCD-1234"), "ABCD-1234");
}

TEST(DriveHelpers, DiskSpaceIsTheVolumesTotalFree) {
    SearchBench bench;
    ByteAmount free, total;
    EXPECT_EQ(bench.engine->GetDiskFreeSpace("/", &free, &total), ByteAmount());
    struct statvfs volume {};
    ASSERT_EQ(::statvfs("/", &volume), 0);
    EXPECT_EQ(total, ByteAmount::FromBytes(std::uint64_t{volume.f_blocks} * volume.f_frsize));
    // Free space moves while the test runs; it is the total free (f_bfree), not what is free to us.
    const double expectedFree = static_cast<double>(volume.f_bfree) * volume.f_frsize;
    EXPECT_NEAR(free.ToDouble(), expectedFree, 64.0 * 1024 * 1024);
    EXPECT_GE(free.ToDouble(), static_cast<double>(volume.f_bavail) * volume.f_frsize - 64.0 * 1024 * 1024);

    bench.engine->GetDiskFreeSpace("/no/such/volume", &free, &total);
    EXPECT_EQ(free, ByteAmount());
    EXPECT_EQ(total, ByteAmount());
    bench.engine->GetDiskFreeSpace("/"); // the outputs may be left out
}

TEST(DriveHelpers, DriveInfoOfAVolumeAndOfNone) {
    SearchBench bench;
    std::int32_t serial = 12345;
    std::string label = "x", fileSystem = "x";
    bench.engine->GetDriveInfo("/", &serial, &label, &fileSystem);
    EXPECT_FALSE(fileSystem.empty());
    EXPECT_EQ(fileSystem.find('\0'), std::string::npos);
    std::int32_t again = 0;
    bench.engine->GetDriveInfo("/", &again);
    EXPECT_EQ(again, serial); // stable

    std::int32_t untouched = 777;
    bench.engine->GetDriveInfo("/no/such/volume", &untouched, &label, &fileSystem);
    EXPECT_EQ(untouched, 777);
    EXPECT_EQ(label, std::string(255, '\0'));
    EXPECT_EQ(fileSystem, std::string(255, '\0'));
}

TEST(PathHelpers, DriveFromPathNamesTheVolumeThatHoldsThePath) {
    TempFolder folder;
    const std::string take = folder.File("Tomas/take01.wav");
    SearchBench bench;
    const auto& engine = *bench.engine;
    EXPECT_EQ(engine.GetDriveFromPath("Audio/take01.wav"), ""); // a relative path has no root
    EXPECT_EQ(engine.GetDriveFromPath(""), "");
    EXPECT_EQ(engine.GetDriveFromPath("/"), "/");
    EXPECT_EQ(engine.GetDriveFromPath("/dev/shm/take.wav"), "/dev/shm/");
    EXPECT_EQ(engine.GetDriveFromPath("/proc/self/status"), "/proc/");
    // A path that does not exist lies on the drive of the nearest folder above it that does.
    EXPECT_EQ(engine.GetDriveFromPath(folder / "Tomas/missing/take02.wav"), engine.GetDriveFromPath(take));
    // The drive of a path is of the path's own type.
    for (const std::string& path : {take, std::string("/dev/shm"), std::string("/proc/self"), std::string("/")}) {
        const std::string drive = engine.GetDriveFromPath(path);
        EXPECT_EQ(drive.back(), '/') << path;
        EXPECT_EQ(engine.GetDriveType(drive), engine.GetDriveType(path)) << path << " on " << drive;
    }
}

// A name is searched like a pattern, by the listing's rules, and only what a listing shows is
// found: the folders on the way are found as the file system finds them (with regard to case here).
TEST(PathHelpers, FileExistFindsWhatTheListingShows) {
    TempFolder folder;
    folder.File("Tomas/take01.wav");
    folder.Link("Tomas/alias.wav", folder / "Tomas/take01.wav");
    folder.Link("Tomas/dangling.wav", folder / "Tomas/missing.wav");
    ASSERT_EQ(::mkfifo((folder / "Tomas/pipe.wav").c_str(), 0644), 0);
    SearchBench bench;
    const struct {
        std::string text;
        bool exists;
    } cases[] = {
        {"/", false}, // a root: the directory search finds no entry
        {folder / "TOMAS/take01.wav", false},
        {folder / "Tomas/alias.wav", true}, // a link to a file is a file
        {folder / "Tomas/dangling.wav", false},
        {folder / "Tomas/pipe.wav", false},
        {folder / "Tomas/pipe.*", false},
    };
    for (const auto& c : cases) EXPECT_EQ(bench.engine->FileExist(c.text), c.exists) << c.text;
}

} // namespace
