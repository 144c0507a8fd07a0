// The backup copy where Linux decides: links, pipes, holes, modes, other users, mounts and
// descriptors.

#include "platform/FolderCopy.h"
#include "support/CopyFailureText.h"
#include "support/FileContents.h"
#include "support/AllocationFailure.h"
#include "support/ChildProcess.h"
#include "support/CopyProgressChecks.h"
#include "support/DeepFolder.h"
#include "support/Isolation.h"
#include "support/TempFolder.h"
#include "support/Unprivileged.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <sstream>

namespace {

using testing_support::Text;

using testing_support::Content;

using testing_support::TempFolder;

struct stat Info(const std::string& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info;
}

// The files that a copy left under names of its own, anywhere below `folder`.
std::vector<std::string> LeftoverTemporaryFiles(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".barrelo-")) found.push_back(entry.path());
    return found;
}

// A file of `size` bytes that are all written out, none of them a hole.
std::string WrittenFile(const TempFolder& place, const std::string& relative, std::size_t size) {
    const std::string path = place.File(relative, "");
    std::ofstream file(path, std::ios::binary);
    const std::string block(1 << 20, 'a');
    for (std::size_t written = 0; written < size; written += block.size())
        file.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - written)));
    return path;
}

TEST(FolderCopy, CopiesTheWholeTreeIntoAnExistingBackup) {
    TempFolder place;
    const std::string project = place.Folder("Proyecto");
    place.File("Proyecto/take1.wav", "new take");
    place.File("Proyecto/Sub/Deeper/take2.hdp", "peaks");
    place.Folder("Proyecto/Empty");
    place.Link("Proyecto/link.wav", "take1.wav");
    place.Link("Proyecto/outside", "/etc"); // copied as a link, never followed
    ::mkfifo((project + "/pipe").c_str(), 0644);
    const timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ::utimensat(AT_FDCWD, (project + "/take1.wav").c_str(), old, 0);

    const std::string backup = place.Folder("Proyecto_Back");
    place.File("Proyecto_Back/take1.wav", "old take, longer than the new one");
    place.File("Proyecto_Back/kept.txt", "kept");

    const platform::CopyOutcome outcome = platform::CopyFolder(project, backup);
    EXPECT_TRUE(outcome.complete) << outcome.failure;
    EXPECT_EQ(Content(backup + "/take1.wav"), "new take");
    EXPECT_EQ(Content(backup + "/kept.txt"), "kept");
    EXPECT_EQ(Content(backup + "/Sub/Deeper/take2.hdp"), "peaks");
    EXPECT_TRUE(std::filesystem::is_directory(backup + "/Empty"));
    EXPECT_TRUE(S_ISLNK(Info(backup + "/link.wav").st_mode));
    EXPECT_EQ(std::filesystem::read_symlink(backup + "/outside"), "/etc");
    EXPECT_FALSE(std::filesystem::exists(backup + "/pipe"));
    EXPECT_EQ(Info(backup + "/take1.wav").st_mtim.tv_sec, 1'000'000'000);
}

TEST(FolderCopy, CreatesTheBackupAndKeepsHoles) {
    TempFolder place;
    const std::string sparse = place.SparseFile("Proyecto/long.wav", 1ULL << 30);
    {
        std::fstream file(sparse, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(1 << 20);
        file << "data in the middle";
    }
    const platform::CopyOutcome outcome = platform::CopyFolder(place / "Proyecto", place / "Proyecto_Back");
    ASSERT_TRUE(outcome.complete) << outcome.failure;
    const struct stat copy = Info(place / "Proyecto_Back/long.wav");
    EXPECT_EQ(copy.st_size, 1LL << 30);
    EXPECT_LT(copy.st_blocks * 512, 16LL << 20); // the holes were not written out
    std::ifstream file(place / "Proyecto_Back/long.wav", std::ios::binary);
    file.seekg(1 << 20);
    std::string start(18, '\0');
    file.read(start.data(), 18);
    EXPECT_EQ(start, "data in the middle");
}

// A failed copy takes away what it wrote under new names, and leaves what the backup held before:
// the user's own file, and an old backup's file that the copy replaced.
TEST(FolderCopy, UnreadableFileFailsTheCopyWhichTakesAwayOnlyWhatItWrote) {
    TempFolder place;
    const std::string secret = place.File("Proyecto/secret.wav");
    place.File("Proyecto/open.wav", "open");
    place.File("Proyecto/replaced.wav", "new take");
    place.File("Proyecto/Sub/new.wav", "new");
    place.Link("Proyecto/link.wav", "open.wav");
    place.File("Proyecto_Back/mine.txt", "the user's own");
    place.File("Proyecto_Back/replaced.wav", "old take");
    ::chmod(secret.c_str(), 0);
    for (const char* folder : {"Proyecto", "Proyecto/Sub", "Proyecto_Back"})
        ::chown((place / folder).c_str(), 65534, 65534);
    ::chmod(place.Path().c_str(), 0777);

    const int failures = testing_support::RunUnprivileged([&] {
        const auto outcome = platform::CopyFolder(place / "Proyecto", place / "Proyecto_Back");
        return (outcome.complete ? 1 : 0) | (Text(outcome.failure).find("secret.wav") != std::string::npos ? 0 : 2) |
               (outcome.leftInBackup == 0 ? 0 : 4);
    });
    EXPECT_EQ(failures, 0);
    EXPECT_THAT(testing_support::Names(place / "Proyecto_Back"),
                testing::UnorderedElementsAre("mine.txt", "replaced.wav"));
    EXPECT_EQ(Content(place / "Proyecto_Back/mine.txt"), "the user's own");
    EXPECT_EQ(Content(place / "Proyecto_Back/replaced.wav"), "new take");
    EXPECT_EQ(Content(place / "Proyecto/open.wav"), "open");
}

TEST(FolderCopy, OldBackupFileIsReplacedNeverWrittenInto) {
    TempFolder place;
    place.File("Proyecto/take.wav", "new take");
    place.File("Proyecto/moved.wav", "moved take");
    const std::string backup = place.Folder("Proyecto_Back");
    const std::string old = place.File("Proyecto_Back/take.wav", "old take, longer than the new one");
    // Another backup shares the old file's blocks by a hard link, as `cp -al` backups do.
    const std::string shared = place / "Older_Back_take.wav";
    ASSERT_EQ(::link(old.c_str(), shared.c_str()), 0);
    // A link where a file goes is replaced itself; what it points to is not written.
    const std::string outside = place.File("outside.wav", "not the project's");
    place.Link("Proyecto_Back/moved.wav", outside);
    // And a file where the project now has a link gives way to the link.
    place.Link("Proyecto/now-a-link.wav", "take.wav");
    place.File("Proyecto_Back/now-a-link.wav", "was a file");

    const platform::CopyOutcome outcome = platform::CopyFolder(place / "Proyecto", backup);
    ASSERT_TRUE(outcome.complete) << outcome.failure;
    EXPECT_EQ(Content(backup + "/take.wav"), "new take");
    EXPECT_EQ(Content(shared), "old take, longer than the new one");
    EXPECT_TRUE(S_ISREG(Info(backup + "/moved.wav").st_mode));
    EXPECT_EQ(Content(backup + "/moved.wav"), "moved take");
    EXPECT_EQ(Content(outside), "not the project's");
    EXPECT_EQ(std::filesystem::read_symlink(backup + "/now-a-link.wav"), "take.wav");
    EXPECT_THAT(LeftoverTemporaryFiles(place.Path()), testing::IsEmpty());
}

TEST(FolderCopy, BackupFileThatIsTheProjectFileFailsTheCopyAndKeepsTheTake) {
    TempFolder place;
    const std::string take = place.File("Proyecto/Sesion/take.wav", "the only recording");
    place.File("Proyecto/other.wav", "other");
    const std::string backup = place.Folder("Proyecto_Back/Sesion");
    ASSERT_EQ(::link(take.c_str(), (backup + "/take.wav").c_str()), 0);

    const platform::CopyOutcome outcome = platform::CopyFolder(place / "Proyecto", place / "Proyecto_Back");
    EXPECT_FALSE(outcome.complete);
    EXPECT_EQ(Text(outcome.failure), place / "Proyecto_Back/Sesion/take.wav" +
                                         ": es el mismo archivo que el del proyecto (un enlace duro), no una copia");
    EXPECT_EQ(Content(take), "the only recording");
    EXPECT_EQ(Info(take).st_nlink, 2u);                                       // the backup's name was left as it was
    EXPECT_FALSE(std::filesystem::exists(place / "Proyecto_Back/other.wav")); // copied, and taken away again
    EXPECT_THAT(LeftoverTemporaryFiles(place.Path()), testing::IsEmpty());
}

TEST(FolderCopy, ReadOnlyFilesAndFoldersInTheBackupAreReplacedWithoutPrivileges) {
    TempFolder place;
    place.File("Proyecto/take.wav", "new take");
    place.File("Proyecto/Sub/take2.wav", "new take 2");
    place.File("Proyecto_Back/take.wav", "old take");
    place.File("Proyecto_Back/Sub/take2.wav", "old take 2");
    for (const char* path : {"Proyecto", "Proyecto/take.wav", "Proyecto/Sub", "Proyecto/Sub/take2.wav", "Proyecto_Back",
                             "Proyecto_Back/take.wav", "Proyecto_Back/Sub", "Proyecto_Back/Sub/take2.wav"})
        ASSERT_EQ(::chown((place / path).c_str(), 65534, 65534), 0) << path;
    for (const char* path : {"Proyecto_Back/take.wav", "Proyecto_Back/Sub/take2.wav", "Proyecto_Back/Sub"})
        ::chmod((place / path).c_str(), 0555);
    ::chmod((place / "Proyecto/take.wav").c_str(), 0440);

    const int failures = testing_support::RunUnprivileged([&] {
        const auto outcome = platform::CopyFolder(place / "Proyecto", place / "Proyecto_Back");
        if (!outcome.complete) std::fprintf(stderr, "%s\n", Text(outcome.failure).c_str());
        return (outcome.complete ? 0 : 1) | (Content(place / "Proyecto_Back/take.wav") == "new take" ? 0 : 2) |
               (Content(place / "Proyecto_Back/Sub/take2.wav") == "new take 2" ? 0 : 4);
    });
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(Info(place / "Proyecto_Back/take.wav").st_mode & 07777, 0440u);
}

TEST(FolderCopy, LinkSwappedInForABackupFolderIsNeverFollowed) {
    TempFolder place;
    place.File("Proyecto/Z/take.wav", "the take");
    place.Folder("Proyecto_Back/Z");
    bool swapped = false;
    const auto outcome =
        platform::CopyFolder(place / "Proyecto", place / "Proyecto_Back", [&](const platform::CopyProgress&) {
            // Before the first file: the backup's folder becomes a link to the project's.
            if (swapped) return;
            swapped = true;
            std::filesystem::rename(place / "Proyecto_Back/Z", place / "Proyecto_Back/Zold");
            std::filesystem::create_directory_symlink(place / "Proyecto/Z", place / "Proyecto_Back/Z");
        });
    EXPECT_TRUE(swapped);
    EXPECT_FALSE(outcome.complete);
    EXPECT_EQ(Text(outcome.failure), place / "Proyecto_Back/Z" + ": no es una carpeta");
    EXPECT_EQ(Content(place / "Proyecto/Z/take.wav"), "the take");
    EXPECT_THAT(LeftoverTemporaryFiles(place / "Proyecto"), testing::IsEmpty());
}

// The disk fills up during the copy, after its room was weighed.
TEST(FolderCopy, FullDiskKeepsTheOldBackupFileWholeAndLeavesNoPartialFile) {
    TempFolder place;
    WrittenFile(place, "Proyecto/take.wav", 4 << 20);
    const std::string disk = place.Folder("disk");
    const int result = testing_support::RunWithOwnMounts([&] {
        if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=16m") != 0) return testing_support::kNoOwnMounts;
        auto fillDisk = [&](const platform::CopyProgress&) {
            if (!std::filesystem::exists(disk + "/filler")) WrittenFile(place, "disk/filler", 14 << 20);
        };
        std::filesystem::create_directories(disk + "/Proyecto_Back");
        std::ofstream(disk + "/Proyecto_Back/take.wav") << "old take";
        const auto outcome = platform::CopyFolder(place / "Proyecto", disk + "/Proyecto_Back", fillDisk);
        std::filesystem::remove(disk + "/filler");
        // Into a new backup, where the copy writes under the final names at once.
        const auto fresh = platform::CopyFolder(place / "Proyecto", disk + "/Nuevo_Back", fillDisk);
        return (outcome.complete ? 1 : 0) |
               (Text(outcome.failure) == disk + "/Proyecto_Back/take.wav: no queda espacio en el disco" ? 0 : 2) |
               (Content(disk + "/Proyecto_Back/take.wav") == "old take" ? 0 : 4) |
               (LeftoverTemporaryFiles(disk).empty() ? 0 : 8) | (fresh.complete ? 16 : 0) |
               (std::filesystem::exists(disk + "/Nuevo_Back") ? 32 : 0) |
               (outcome.shortOfRoom || fresh.shortOfRoom ? 64 : 0);
    });
    if (result == testing_support::kNoOwnMounts) GTEST_SKIP() << "needs root to mount a small disk";
    EXPECT_EQ(result, 0);
}

// The room is weighed before the first file: the files' allocated bytes, less what the old
// backup's same-named files free, plus room for the largest of those to be replaced beside itself.
TEST(FolderCopy, CopyThatWouldNotFitDoesNotBegin) {
    TempFolder place;
    for (const char* take : {"Proyecto/a.wav", "Proyecto/b.wav", "Proyecto/Sub/c.wav"})
        WrittenFile(place, take, 1 << 20);
    const std::string disk = place.Folder("disk");
    const int result = testing_support::RunWithOwnMounts([&] {
        if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=8m") != 0) return testing_support::kNoOwnMounts;
        // An old backup holds the same takes; what is left free holds one take and a half.
        const auto old = platform::CopyFolder(place / "Proyecto", disk + "/Proyecto_Back");
        WrittenFile(place, "disk/filler", (3 << 20) + (1 << 19));
        const auto again = platform::CopyFolder(place / "Proyecto", disk + "/Proyecto_Back");
        const auto fresh = platform::CopyFolder(place / "Proyecto", disk + "/Nuevo_Back");
        const bool weighed = fresh.shortOfRoom && fresh.shortOfRoom->needed == 3u << 20 &&
                             fresh.shortOfRoom->available >= 1u << 20 && fresh.shortOfRoom->available < 2u << 20;
        return (old.complete ? 0 : 1) | (again.complete ? 0 : 2) | (again.shortOfRoom ? 4 : 0) |
               (fresh.complete ? 8 : 0) | (weighed ? 0 : 16) | (fresh.copied.Size() == 0 ? 0 : 32) |
               (std::filesystem::exists(disk + "/Nuevo_Back") ? 64 : 0);
    });
    if (result == testing_support::kNoOwnMounts) GTEST_SKIP() << "needs root to mount a small disk";
    EXPECT_EQ(result, 0);
}

// An old backup file that has another name as well keeps its blocks when the copy replaces it:
// it frees no room.
TEST(FolderCopy, ReplacedFileWithAnotherNameFreesNoRoom) {
    TempFolder place;
    for (const char* take : {"Proyecto/a.wav", "Proyecto/b.wav", "Proyecto/c.wav"}) WrittenFile(place, take, 3 << 19);
    const std::string disk = place.Folder("disk");
    const int result = testing_support::RunWithOwnMounts([&] {
        if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=8m") != 0) return testing_support::kNoOwnMounts;
        // The old backup's takes are kept under a second name too; what is free holds two takes.
        const auto old = platform::CopyFolder(place / "Proyecto", disk + "/Proyecto_Back");
        std::filesystem::create_directories(disk + "/Kept");
        for (const char* take : {"a.wav", "b.wav", "c.wav"})
            std::filesystem::create_hard_link(disk + "/Proyecto_Back/" + take, disk + "/Kept/" + take);
        WrittenFile(place, "disk/filler", 1 << 19);
        const auto again = platform::CopyFolder(place / "Proyecto", disk + "/Proyecto_Back");
        return (old.complete ? 0 : 1) | (again.complete ? 2 : 0) | (again.shortOfRoom ? 0 : 4) |
               (Text(again.failure) == disk + "/Proyecto_Back: no queda espacio en el disco" ? 0 : 8);
    });
    if (result == testing_support::kNoOwnMounts) GTEST_SKIP() << "needs root to mount a small disk";
    EXPECT_EQ(result, 0);
}

// A disk that cannot keep holes, FAT's and exFAT's, writes a sparse take's whole length: the room
// it needs is weighed by that length, not by the few blocks that the take holds on its own disk.
TEST(FolderCopy, SparseTakeNeedsItsWholeLengthOnADiskWithoutHoles) {
    const struct {
        const char* name;
        std::vector<std::string> format; // "IMAGE" stands for the image
        std::vector<std::string> mount;  // as ScopedMount::Fuse has it
        bool blockDevice;
    } cases[] = {{"exFAT", {"mkfs.exfat", "IMAGE"}, {"mount.exfat-fuse", "IMAGE", "TARGET"}, true},
                 {"FAT", {"mkfs.vfat", "IMAGE"}, {"fusefat", "-o", "rw+", "IMAGE", "TARGET"}, false}};
    if (!testing_support::UsePrivateMounts())
        GTEST_SKIP() << "this machine refuses a mount namespace of the test's own";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder place;
        place.File("Proyecto/a.wav", "a take");
        place.SparseFile("Proyecto/hueco.wav", 40 << 20);
        const std::string image = place.SparseFile("disco.img", 32 << 20);
        std::vector<std::string> format;
        for (const std::string& word : c.format) format.push_back(word == "IMAGE" ? image : word);
        const int formatted = testing_support::RunProgram(format);
        if (formatted == -1 || formatted == 127)
            GTEST_SKIP() << c.format.front() << " is not installed (see scripts/install-deps)";
        ASSERT_EQ(formatted, 0) << c.format.front();
        std::string why;
        const std::string disk = place / "disco";
        const auto mounted = testing_support::ScopedMount::Fuse(c.mount, image, disk, c.blockDevice, why);
        if (!mounted) GTEST_SKIP() << why;
        const auto outcome = platform::CopyFolder(place / "Proyecto", disk + "/Proyecto_Back");
        EXPECT_FALSE(outcome.complete);
        ASSERT_TRUE(outcome.shortOfRoom) << outcome.failure;
        EXPECT_GE(outcome.shortOfRoom->needed, 40u << 20);
        EXPECT_FALSE(std::filesystem::exists(disk + "/Proyecto_Back"));
    }
}

// Runs `body` in a mount table of the test's own, with a new btrfs of 256 MiB in `place` mounted
// at the folder it is given; `skip` says why it could not run.
struct BtrfsRun {
    int result = 0;
    std::string skip;
};
BtrfsRun RunOnNewBtrfs(TempFolder& place, const std::function<int(const std::string& disk)>& body) {
    const std::string image = place.SparseFile("btrfs.img", 256ULL << 20);
    if (testing_support::RunProgram({"mkfs.btrfs", "-q", image}) != 0) return {0, "needs mkfs.btrfs"};
    const std::string disk = place.Folder("disk");
    const int result = testing_support::RunWithOwnMounts([&] {
        std::string why;
        const auto mount = testing_support::ScopedMount::Image("btrfs", image, disk, why);
        if (!mount) return testing_support::kNoOwnMounts;
        return body(disk);
    });
    if (result == testing_support::kNoOwnMounts) return {0, "needs root and a loop device to mount btrfs"};
    return {result, ""};
}

// Where the copies share the project's blocks, a backup larger than the free room takes none.
TEST(FolderCopy, CopyThatSharesBlocksNeedsNoRoom) {
    TempFolder place;
    const BtrfsRun run = RunOnNewBtrfs(place, [&](const std::string& disk) {
        // A take, and a filler that leaves less room free than the take holds.
        constexpr off_t kTake = 100 << 20;
        auto allocated = [&](const std::string& path, off_t size) {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            const bool made = fd >= 0 && ::posix_fallocate(fd, 0, size) == 0;
            if (fd >= 0) ::close(fd);
            return made;
        };
        std::filesystem::create_directories(disk + "/Proyecto");
        if (!allocated(disk + "/Proyecto/take.wav", kTake)) return 1;
        struct statvfs volume {};
        auto free = [&] {
            ::statvfs(disk.c_str(), &volume);
            return volume.f_bavail * volume.f_frsize;
        };
        for (int part = 0; free() >= 60u << 20; ++part)
            if (!allocated(disk + "/filler" + std::to_string(part), 8 << 20)) break;
        if (free() >= static_cast<std::uint64_t>(kTake)) return 4;
        const auto outcome = platform::CopyFolder(disk + "/Proyecto", disk + "/Proyecto_Back");
        return (outcome.complete ? 0 : 8) | (outcome.shortOfRoom ? 16 : 0) |
               (Info(disk + "/Proyecto_Back/take.wav").st_size == kTake ? 0 : 32);
    });
    if (!run.skip.empty()) GTEST_SKIP() << run.skip;
    EXPECT_EQ(run.result, 0);
}

// Marks a folder on btrfs to keep its files' blocks in place, without copy-on-write; false where
// it cannot be marked.
bool WithoutCopyOnWrite(const std::string& folder) {
    std::filesystem::create_directories(folder);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    const bool marked = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                        (flags |= FS_NOCOW_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (fd >= 0) ::close(fd);
    return marked;
}

// Where a clone into the backup's folder shows that copies share their blocks, the files that
// cannot share theirs still need their room: a project folder that is another disk mounted there,
// a project folder kept without copy-on-write, and an old backup's folder kept so. Each project
// holds a small take that can share and a 70 MB one that cannot, on a btrfs disk with less than
// 70 MB free: the copy does not begin.
TEST(FolderCopy, FilesThatCannotShareTheirBlocksNeedTheirRoom) {
    const struct {
        const char* what;
        std::function<bool(const std::string& disk, std::vector<std::unique_ptr<testing_support::ScopedMount>>& mounts)>
            make;
    } cases[] = {
        {"another disk mounted in the project",
         [](const std::string& disk, auto& mounts) {
             std::string why;
             mounts.push_back(
                 testing_support::ScopedMount::Make("tmpfs", "tmpfs", disk + "/Proyecto/Otro", "size=80m", why));
             return mounts.back() != nullptr;
         }},
        {"a project folder without copy-on-write",
         [](const std::string& disk, auto&) { return WithoutCopyOnWrite(disk + "/Proyecto/Otro"); }},
        {"an old backup's folder without copy-on-write",
         [](const std::string& disk, auto&) {
             std::filesystem::create_directories(disk + "/Proyecto/Otro");
             return WithoutCopyOnWrite(disk + "/Proyecto_Back/Otro");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder place;
        const BtrfsRun run = RunOnNewBtrfs(place, [&](const std::string& disk) {
            // btrfs lists a folder in the order its entries were made: the take that can share comes first.
            WrittenFile(place, "disk/Proyecto/take.wav", 1 << 20);
            std::vector<std::unique_ptr<testing_support::ScopedMount>> mounts;
            if (!c.make(disk, mounts)) return 1;
            WrittenFile(place, "disk/Proyecto/Otro/long.wav", 70 << 20);
            struct statvfs volume {};
            auto free = [&] {
                // btrfs counts the room of what it has written out.
                const int fd = ::open(disk.c_str(), O_RDONLY | O_CLOEXEC);
                ::syncfs(fd);
                ::close(fd);
                ::statvfs(disk.c_str(), &volume);
                return volume.f_bavail * volume.f_frsize;
            };
            for (int part = 0; free() >= 50u << 20; ++part)
                WrittenFile(place, "disk/filler" + std::to_string(part), 8 << 20);
            if (free() >= 70u << 20) return 2;
            const auto outcome = platform::CopyFolder(disk + "/Proyecto", disk + "/Proyecto_Back");
            return (outcome.complete ? 4 : 0) | (outcome.shortOfRoom ? 0 : 8) |
                   (std::filesystem::exists(disk + "/Proyecto_Back/take.wav") ? 16 : 0);
        });
        if (!run.skip.empty()) GTEST_SKIP() << run.skip;
        EXPECT_EQ(run.result, 0);
    }
}

TEST(FolderCopy, BackupReachingIntoTheProjectFailsAndReplacesNothing) {
    TempFolder place;
    place.File("Proyecto/A/take.wav", "take of A");
    place.File("Proyecto/B/take.wav", "take of B");
    const struct {
        const char* mountPoint; // a backup folder that is, through a bind mount, a project folder
        const char* projectFolder;
    } cases[] = {{"Proyecto_Back", "Proyecto"}, {"Proyecto_Back/A", "Proyecto/B"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mountPoint);
        const int result = testing_support::RunWithOwnMounts([&] {
            std::filesystem::create_directories(place / c.mountPoint);
            if (::mount((place / c.projectFolder).c_str(), (place / c.mountPoint).c_str(), nullptr, MS_BIND, nullptr) !=
                0)
                return testing_support::kNoOwnMounts;
            const auto outcome = platform::CopyFolder(place / "Proyecto", place / "Proyecto_Back");
            std::fprintf(stderr, "%s\n", Text(outcome.failure).c_str());
            return (outcome.complete ? 1 : 0) |
                   (Text(outcome.failure) == (place / c.mountPoint) + ": es una carpeta del proyecto, no una copia"
                        ? 0
                        : 2);
        });
        if (result == testing_support::kNoOwnMounts) GTEST_SKIP() << "needs root to bind folders";
        EXPECT_EQ(result, 0);
        EXPECT_EQ(Content(place / "Proyecto/A/take.wav"), "take of A");
        EXPECT_EQ(Content(place / "Proyecto/B/take.wav"), "take of B");
        EXPECT_THAT(LeftoverTemporaryFiles(place / "Proyecto"), testing::IsEmpty());
        std::filesystem::remove_all(place / "Proyecto_Back");
    }
}

TEST(FolderCopy, DeepTreeIsCopiedWithFewDescriptors) {
    constexpr int kDepth = 2000;
    TempFolder place;
    const std::string project = place.Folder("Proyecto");
    std::ofstream(testing_support::MakeDeepFolder(project, kDepth) + "/take.wav") << "deep";
    const int result = testing_support::RunInChild([&] {
        // Far below the depth: a descriptor held per level would run out.
        const rlimit few{64, 64};
        if (::setrlimit(RLIMIT_NOFILE, &few) != 0) return 100;
        const auto outcome = platform::CopyFolder(project, project + "_Back");
        std::fprintf(stderr, "%s\n", Text(outcome.failure).c_str());
        return outcome.complete ? 0 : 1;
    });
    EXPECT_EQ(result, 0);
    std::string deepest = project + "_Back";
    for (int level = 0; level < kDepth; ++level) deepest += "/d";
    EXPECT_EQ(Content(deepest + "/take.wav"), "deep");
    testing_support::RemoveDeepFolder(project, kDepth);
    testing_support::RemoveDeepFolder(project + "_Back", kDepth);
}

// A copy stopped after its last file takes it away again however deep it lies, beyond the
// longest path that the system takes as well.
TEST(FolderCopy, StoppedCopyOfADeepTreeTakesAwayWhatItWrote) {
    constexpr int kDepth = 2100;
    TempFolder place;
    const std::string project = place.Folder("Proyecto");
    testing_support::MakeDeepFolder(project, kDepth);
    // Its path is too long to name: the take is made from its folder.
    int folder = ::open(project.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < kDepth && folder >= 0; ++level) {
        const int below = ::openat(folder, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = below;
    }
    ASSERT_GE(folder, 0);
    const int take = ::openat(folder, "take.wav", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ::close(folder);
    ASSERT_GE(take, 0);
    ASSERT_EQ(::write(take, "deep", 4), 4);
    ::close(take);
    std::stop_source stop;
    const auto outcome = platform::CopyFolder(
        project, project + "_Back",
        [&](const platform::CopyProgress& now) {
            if (now.filesDone == 1) stop.request_stop();
        },
        stop.get_token());
    EXPECT_TRUE(outcome.stopped) << outcome.failure;
    EXPECT_EQ(outcome.leftInBackup, 0u);
    const bool left = std::filesystem::exists(project + "_Back");
    if (left) testing_support::RemoveDeepFolder(project + "_Back", kDepth);
    testing_support::RemoveDeepFolder(project, kDepth);
    EXPECT_FALSE(left);
}

TEST(FolderCopy, ProjectFolderMovedAwayDuringTheCopyStopsIt) {
    TempFolder place;
    place.File("Proyecto/Sub/1.wav", "one");
    place.File("Proyecto/Sub/2.wav", "two");
    place.Folder("Elsewhere");
    const auto outcome =
        platform::CopyFolder(place / "Proyecto", place / "Proyecto_Back", [&](const platform::CopyProgress& now) {
            // After the first file, the folder that the copy is in goes elsewhere: going back up
            // from it would lead out of the project.
            if (now.filesDone == 1) std::filesystem::rename(place / "Proyecto/Sub", place / "Elsewhere/Sub");
        });
    EXPECT_FALSE(outcome.complete);
    EXPECT_EQ(Text(outcome.failure), place / "Proyecto" + ": la carpeta se ha movido durante la copia");
}

TEST(FolderCopy, ReportsProgressFromItsTotalsToTheEnd) {
    TempFolder place;
    place.File("Proyecto/a.wav", "0123456789");
    place.File("Proyecto/Sub/b.hdp", "");
    WrittenFile(place, "Proyecto/Sub/long.wav", 3 << 20);
    place.Link("Proyecto/link.wav", "a.wav");
    std::vector<platform::CopyProgress> reports;
    const auto outcome = platform::CopyFolder(place / "Proyecto", place / "Proyecto_Back",
                                              [&](const platform::CopyProgress& now) { reports.push_back(now); });
    ASSERT_TRUE(outcome.complete) << outcome.failure;
    testing_support::ExpectProgressFromTotalsToTheLastFile(reports, 3, 10 + (3 << 20));
}

// Stopped at each of its reports in turn, the copy leaves the backup with the names it had, links
// and folders included, and what was there before whole.
TEST(FolderCopy, StopAtEveryReportLeavesTheBackupWithItsOwnNames) {
    for (std::size_t stopAt = 0;; ++stopAt) {
        SCOPED_TRACE("stopped at report " + std::to_string(stopAt));
        TempFolder place;
        for (const char* name : {"a.wav", "b.wav", "Sub/c.wav", "Nueva/d.wav", "Nueva/Honda/e.wav"})
            place.File(std::string("Proyecto/") + name, name);
        place.Link("Proyecto/enlace.wav", "a.wav");
        place.Link("Proyecto/otro.wav", "b.wav");
        place.Link("Proyecto/Nueva/enlace.wav", "d.wav");
        place.File("Proyecto_Back/a.wav", "the old a.wav");
        place.File("Proyecto_Back/Sub/mine.txt", "the user's own");
        place.Link("Proyecto_Back/enlace.wav", "elsewhere.wav");
        const std::set<std::string> before = {"a.wav", "enlace.wav", "Sub", "Sub/mine.txt"};
        std::stop_source stop;
        std::size_t reports = 0;
        const auto outcome = platform::CopyFolder(
            place / "Proyecto", place / "Proyecto_Back",
            [&](const platform::CopyProgress&) {
                if (reports++ == stopAt) stop.request_stop();
            },
            stop.get_token());
        if (reports <= stopAt) {
            EXPECT_TRUE(outcome.complete) << outcome.failure;
            EXPECT_GE(stopAt, 5u);
            break;
        }
        EXPECT_TRUE(outcome.stopped);
        EXPECT_FALSE(outcome.complete);
        EXPECT_EQ(outcome.leftInBackup, 0u);
        std::set<std::string> names;
        const std::filesystem::path backup(place / "Proyecto_Back");
        for (const auto& entry : std::filesystem::recursive_directory_iterator(backup))
            names.insert(entry.path().lexically_relative(backup).string());
        EXPECT_EQ(names, before);
        EXPECT_THAT(Content(place / "Proyecto_Back/a.wav"), testing::AnyOf("the old a.wav", "a.wav"));
        EXPECT_EQ(Content(place / "Proyecto_Back/Sub/mine.txt"), "the user's own");
        EXPECT_THAT(std::filesystem::read_symlink(backup / "enlace.wav").string(),
                    testing::AnyOf("elsewhere.wav", "a.wav"));
        EXPECT_EQ(Content(place / "Proyecto/Nueva/Honda/e.wav"), "Nueva/Honda/e.wav");
    }
}

// A copy that runs out of memory wherever it may fails as any other: it takes away what it wrote,
// and the old backup keeps what it held.
TEST(FolderCopy, CopyThatRunsOutOfMemoryTakesAwayWhatItWrote) {
    TempFolder place;
    for (const char* name : {"a.wav", "b.wav", "Sub/c.wav", "Nueva/d.wav"})
        place.File(std::string("Proyecto/") + name, name);
    place.Link("Proyecto/enlace.wav", "a.wav");
    place.File("Proyecto_Back/mine.txt", "the user's own");
    const std::string backup = place / "Proyecto_Back";
    auto names = [&] {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(backup))
            found.insert(entry.path().lexically_relative(backup).string());
        return found;
    };
    const std::set<std::string> before = names();
    bool completed = false; // with memory enough for the whole copy
    for (long allowance = 0; allowance < 400 && !completed; ++allowance) {
        bool thrown = false;
        const int result = testing_support::RunInChild([&] {
            try {
                const testing_support::RunOutOfMemory outOfMemory(allowance,
                                                                  testing_support::RunOutOfMemory::Threads::This);
                if (platform::CopyFolder(place / "Proyecto", backup).complete) return 1;
            } catch (const std::bad_alloc&) {
                thrown = true;
            }
            return (names() == before ? 0 : 2) | (thrown ? 0 : 4);
        });
        completed = result == 1;
        if (!completed) {
            EXPECT_THAT(result, testing::AnyOf(0, 4))
                << "allowance " << allowance << " (102: the process did not end normally)";
        }
    }
    EXPECT_TRUE(completed);
}

// A file that the user moves into the backup under the name that the copy is writing is the
// user's: a copy that then fails takes away its own file, never the one that took its name.
TEST(FolderCopy, FileMovedOverTheOneBeingWrittenStaysWhenTheCopyFails) {
    TempFolder place;
    constexpr std::uint64_t kLong = 40 << 20;
    WrittenFile(place, "Proyecto/long.wav", kLong);
    const std::string disk = place.Folder("disk");
    const int result = testing_support::RunWithOwnMounts([&] {
        if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64m") != 0) return testing_support::kNoOwnMounts;
        std::ofstream(disk + "/mine.wav") << "the user's own take";
        bool moved = false;
        const auto outcome =
            platform::CopyFolder(place / "Proyecto", disk + "/Proyecto_Back", [&](const platform::CopyProgress& now) {
                if (moved || now.bytesDone == 0) return;
                // Halfway through the long file: the user's take goes under its name, and the disk
                // fills up, which fails the copy.
                moved = true;
                std::filesystem::rename(disk + "/mine.wav", disk + "/Proyecto_Back/long.wav");
                const int filler = ::open((disk + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                const std::string block(1 << 20, 'f');
                while (::write(filler, block.data(), block.size()) > 0) {}
                ::close(filler);
            });
        return (moved ? 0 : 1) | (outcome.complete ? 2 : 0) |
               (Content(disk + "/Proyecto_Back/long.wav") == "the user's own take" ? 0 : 4);
    });
    if (result == testing_support::kNoOwnMounts) GTEST_SKIP() << "needs root to mount a small disk";
    EXPECT_EQ(result, 0);
}

TEST(FolderCopy, LongFileReportsItsProgressAsItGoes) {
    TempFolder place;
    constexpr std::uint64_t kLong = 100 << 20;
    WrittenFile(place, "Proyecto/long.wav", kLong);
    const std::string disk = place.Folder("disk");
    const int result = testing_support::RunWithOwnMounts([&] {
        // Another file system: the copy cannot share the blocks and must carry the data.
        if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=200m") != 0) return testing_support::kNoOwnMounts;
        int inside = 0;
        const auto outcome =
            platform::CopyFolder(place / "Proyecto", disk + "/Proyecto_Back", [&](const platform::CopyProgress& now) {
                if (now.bytesDone > 0 && now.bytesDone < kLong) ++inside;
            });
        return (outcome.complete ? 0 : 1) | (inside >= 2 ? 0 : 2);
    });
    if (result == testing_support::kNoOwnMounts) GTEST_SKIP() << "needs root to mount a second disk";
    EXPECT_EQ(result, 0);
}

} // namespace
