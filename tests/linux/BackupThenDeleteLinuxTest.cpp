// "SI" on Linux: a backup copy and then the cleanup, with a program that writes to a take through
// a shared mapping during its copy, and a backup on a file system that keeps coarse times.

#include "cleanup/ProjectCleanup.h"
#include "platform/CleanupFolder.h"
#include "platform/FolderCopy.h"
#include "support/CopyFailureText.h"
#include "support/FileContents.h"
#include "support/CleanupRun.h"
#include "support/Isolation.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using testing_support::Text;

using testing_support::Content;

using testing_support::TempFolder;

bool Exists(const std::string& path) { return platform::PathExists(path); }

// A file of `size` bytes, none of them a hole.
void WriteFile(const std::string& path, std::size_t size) {
    std::ofstream file(path, std::ios::binary);
    const std::string block(1 << 20, 'a');
    for (std::size_t written = 0; written < size; written += block.size())
        file.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - written)));
}

// A child process that maps a file shared and writable, closes its descriptor and keeps storing
// into the mapping, as an audio program that records into a mapped take does, until it is told to
// finish: it then writes `kLastWords` at the file's start and ends.
class MappingWriter {
public:
    static constexpr const char* kLastWords = "NUEVO";

    explicit MappingWriter(const std::string& path) {
        int ready[2], stop[2];
        if (::pipe(ready) != 0 || ::pipe(stop) != 0) return;
        const std::size_t size = std::filesystem::file_size(path);
        child_ = ::fork();
        if (child_ == 0) {
            const int fd = ::open(path.c_str(), O_RDWR);
            void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            ::close(fd);
            if (mapped == MAP_FAILED) ::_exit(1);
            char* bytes = static_cast<char*>(mapped);
            // Every page written once before the copy looks: stores into pages already writable
            // change no time of the file.
            for (std::size_t at = 0; at < size; at += 4096) bytes[at] = 'b';
            (void)!::write(ready[1], "R", 1);
            pollfd told{stop[0], POLLIN, 0};
            for (std::size_t at = 0; ::poll(&told, 1, 0) == 0; at = (at + 4096) % size)
                bytes[at] = static_cast<char>('b' + at % 20);
            std::memcpy(bytes, kLastWords, std::strlen(kLastWords));
            ::munmap(mapped, size);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(stop[0]);
        stop_ = stop[1];
        char answer = 0;
        ready_ = child_ > 0 && ::read(ready[0], &answer, 1) == 1;
        ::close(ready[0]);
    }
    ~MappingWriter() { Finish(); }

    bool Ready() const { return ready_; }

    // Tells it to write its last words and waits until it has ended: the mapping is gone then.
    bool Finish() {
        if (child_ <= 0) return false;
        (void)!::write(stop_, "S", 1);
        ::close(stop_);
        int status = 0;
        const bool ended = ::waitpid(child_, &status, 0) == child_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        child_ = -1;
        return ended;
    }

private:
    pid_t child_ = -1;
    int stop_ = -1;
    bool ready_ = false;
};

// The cleanup of "SI" after the copy whose outcome is `copied`.
CleanupAccount CleanUpAfter(const std::string& project, const platform::CopyOutcome& copied,
                            const std::vector<std::string>& found) {
    platform::CleanupFolder folder(project);
    folder.RequireBackupCopies(copied.copied);
    return CleanUpProject(testing_support::ListOf(found), {}, folder,
                          [&](const std::string& path) { return folder.IsInUse(path); });
}

// The writer maps the take before the copy starts, goes on storing into it while the copy reads
// it, and ends, its last words written where the copy has already been, before the copy ends:
// the copy holds older bytes than the take, with the same length and modification time.
TEST(BackupThenDelete, TakeWrittenThroughAMappingDuringItsCopyIsKept) {
    const bool privateMounts = testing_support::UsePrivateMounts();
    TempFolder scratch;
    const struct {
        const char* where;
        const char* type; // a file system mounted for the test, or none for the test's own folder
    } places[] = {{"the test's folder", nullptr}, {"tmpfs", "tmpfs"}};
    for (const auto& place : places) {
        SCOPED_TRACE(place.where);
        const std::string root = scratch.Folder(place.where);
        std::unique_ptr<testing_support::ScopedMount> mount;
        if (place.type != nullptr) {
            std::string why = "no mount namespace of the test's own";
            if (privateMounts)
                mount = testing_support::ScopedMount::Make(place.type, "barrelo-take", root, "size=256m", why);
            if (!mount) {
                std::fprintf(stderr, "skipped on %s: %s\n", place.where, why.c_str());
                continue;
            }
        }
        const std::string project = root + "/Proyecto";
        std::filesystem::create_directories(project);
        const std::string take = project + "/take.wav", quiet = project + "/quiet.wav";
        // Longer than one piece of the copy, so that the copy reports from inside it.
        WriteFile(take, 40 << 20);
        std::ofstream(quiet) << "quiet";

        MappingWriter writer(take);
        ASSERT_TRUE(writer.Ready());
        bool finishedInside = false;
        platform::CopyProgress last;
        const auto outcome = platform::CopyFolder(project, project + "_Back", [&](const platform::CopyProgress& now) {
            // Halfway through the take: the writer finishes and goes while the copy goes on.
            if (!finishedInside && now.filesDone == last.filesDone && now.bytesDone > last.bytesDone)
                finishedInside = writer.Finish();
            last = now;
        });
        ASSERT_TRUE(outcome.complete) << outcome.failure;
        ASSERT_TRUE(finishedInside) << "the writer did not end during the copy of the take";
        ASSERT_TRUE(Content(take).starts_with(MappingWriter::kLastWords));
        ASSERT_FALSE(Content(project + "_Back/take.wav").starts_with(MappingWriter::kLastWords)); // what would be lost

        const CleanupAccount account = CleanUpAfter(project, outcome, {take, quiet});
        EXPECT_EQ(account.remaining, std::vector<std::string>{take});
        EXPECT_EQ(account.KeptUnused(platform::Removal::NotBackedUp), 1u);
        EXPECT_TRUE(Exists(take));
        EXPECT_FALSE(Exists(quiet));
    }
}

// FAT keeps a modification time to two seconds, exFAT to ten milliseconds: the copy's time is not
// the take's, and the cleanup, which compares the take with itself as it was copied, deletes it
// all the same.
TEST(BackupThenDelete, BackupOnAFileSystemWithCoarseTimesLetsUnchangedFilesGo) {
    if (!testing_support::UsePrivateMounts())
        GTEST_SKIP() << "this machine refuses a mount namespace of the test's own";
    TempFolder scratch;
    const struct {
        const char* type;
        std::vector<std::string> make;  // the command that makes the file system in the image, which follows it
        std::vector<std::string> mount; // the FUSE driver that mounts it, or none for the kernel's own
    } disks[] = {
        {"vfat", {"mkfs.vfat"}, {}}, {"exfat", {"mkfs.exfat"}, {}}, {"exfat", {"mkfs.exfat"}, {"mount.exfat-fuse"}}};
    std::string skipped;
    bool tried = false;
    for (const auto& disk : disks) {
        const std::string name = disk.type + std::string(disk.mount.empty() ? "" : " (FUSE)");
        SCOPED_TRACE(name);
        const std::string folder = scratch.Folder(name);
        const std::string image = scratch.SparseFile(name + ".img", 64 << 20);
        std::vector<std::string> make = disk.make;
        make.push_back(image);
        if (testing_support::RunProgram(make) != 0) {
            skipped += name + ": " + make[0] + " is missing (dosfstools, exfatprogs); ";
            continue;
        }
        const std::string target = folder + "/disk";
        std::string why;
        const auto mount = testing_support::ScopedMount::Image(disk.type, image, target, why, disk.mount);
        if (!mount) {
            skipped += name + ": " + why + (disk.mount.empty() ? "" : " (exfat-fuse)") + "; ";
            continue;
        }
        tried = true;

        const std::string project = folder + "/Proyecto";
        std::vector<std::string> takes;
        for (const char* take : {"a.wav", "Sub/b.wav", "Sub/b.hdp"}) {
            const std::string path = project + "/" + take;
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            std::ofstream(path) << "take " << take;
            // An odd second and a fraction that neither file system keeps.
            const timespec times[2] = {{1'700'000'001, 123'456'789}, {1'700'000'001, 123'456'789}};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
            takes.push_back(path);
        }
        // The backup beside the project is a link to a folder on the external disk.
        std::filesystem::create_directory(target + "/Proyecto_Back");
        std::filesystem::create_directory_symlink(target + "/Proyecto_Back", project + "_Back");
        const auto outcome = platform::CopyFolder(project, project + "_Back");
        ASSERT_TRUE(outcome.complete) << outcome.failure;
        struct stat original {
        }, copy{};
        ASSERT_EQ(::stat(takes[0].c_str(), &original), 0);
        ASSERT_EQ(::stat((target + "/Proyecto_Back/a.wav").c_str(), &copy), 0);
        ASSERT_NE(copy.st_mtim.tv_nsec, original.st_mtim.tv_nsec); // the disk's own precision

        const CleanupAccount account = CleanUpAfter(project, outcome, takes);
        EXPECT_TRUE(account.remaining.empty());
        for (const std::string& take : takes) EXPECT_FALSE(Exists(take)) << take;
        EXPECT_EQ(Content(target + "/Proyecto_Back/Sub/b.wav"), "take Sub/b.wav");
    }
    if (!tried) GTEST_SKIP() << skipped;
    if (!skipped.empty()) std::fprintf(stderr, "not tried: %s\n", skipped.c_str());
}

} // namespace
