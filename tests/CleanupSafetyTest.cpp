// The cleanup attacked: read-only companions, links and mounts swapped in, a program saving over
// a file while it is being deleted, holders that a lease cannot see, and a run without privileges.

#include "platform/CleanupFolder.h"
#include "support/CleanupRun.h"
#include "support/FileHolder.h"
#include "support/Isolation.h"
#include "support/SearchRecorder.h"
#include "support/TempFolder.h"
#include "support/Unprivileged.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

using testing::ElementsAre;
using testing::UnorderedElementsAre;
using testing_support::CleanUp;
using testing_support::FileHolder;
using testing_support::ScopedMount;
using testing_support::TempFolder;

bool Exists(const std::string& path) { return platform::PathExists(path); }

std::vector<std::string> Search(const std::string& folder) {
    testing_support::SearchBench bench;
    bench.engine->Find(folder, "*.wav;*.h2;*.hdp;*.cue", "", 1);
    return bench.Found();
}

TEST(CleanupSafety, ReadOnlyOrHeldCompanionsStayAndAreListed) {
    TempFolder project;
    const std::string wav = project.File("take1.wav");
    const std::string h2 = project.File("take1.h2");
    const std::string hdp = project.File("take1.hdp");
    const std::string cue = project.File("take1.cue");
    ::chmod(h2.c_str(), 0444);
    FileHolder holder({wav}, FileHolder::Way::Reading);
    FileHolder companionHolder({hdp}, FileHolder::Way::Mapped);

    EXPECT_THAT(CleanUp(project.Path(), {wav}, {.deleteCompanions = true}), ElementsAre(h2, hdp, cue, wav));
    EXPECT_TRUE(Exists(h2));  // read-only: in use by the program's own test
    EXPECT_TRUE(Exists(hdp)); // held by another program
    EXPECT_FALSE(Exists(cue));
    EXPECT_TRUE(Exists(wav));
}

TEST(CleanupSafety, ReadOnlyHdpInUseIsNotDeletedAsItsOwnCompanion) {
    TempFolder project;
    const std::string hdp = project.File("take1.hdp");
    ::chmod(hdp.c_str(), 0444);
    // Listed twice, as companion and as file in use, and still there.
    EXPECT_THAT(CleanUp(project.Path(), {hdp}, {.deleteCompanions = true}), ElementsAre(hdp, hdp));
    EXPECT_TRUE(Exists(hdp));
}

TEST(CleanupSafety, FolderSwappedForALinkAfterTheSearchIsNotFollowed) {
    TempFolder project, library;
    project.File("a.wav");
    project.File("Sub/b.wav");
    project.File("Deep/Sub/c.wav");
    const std::string libraryTake = library.File("b.wav");
    const std::string libraryDeep = library.File("Sub/c.wav");
    const std::vector<std::string> found = Search(project.Path());
    ASSERT_THAT(found, UnorderedElementsAre(project / "a.wav", project / "Deep/Sub/c.wav", project / "Sub/b.wav"));

    // One folder right above the files, one two levels up, each replaced by a link to the library.
    std::filesystem::rename(project / "Sub", project / "Sub.old");
    std::filesystem::create_directory_symlink(library.Path(), project / "Sub");
    std::filesystem::rename(project / "Deep", project / "Deep.old");
    std::filesystem::create_directory_symlink(library.Path(), project / "Deep");

    std::vector<std::string> behindLinks = found;
    std::erase(behindLinks, project / "a.wav");
    EXPECT_EQ(CleanUp(project.Path(), found), behindLinks);
    EXPECT_TRUE(Exists(libraryTake));
    EXPECT_TRUE(Exists(libraryDeep));
    EXPECT_FALSE(Exists(project / "a.wav"));
}

TEST(CleanupSafety, PathsOutsideTheSearchedFolderAreKept) {
    TempFolder project, elsewhere;
    const std::string outside = elsewhere.File("take.wav");
    const std::string climbing = project.Path() + "/../" + std::filesystem::path(elsewhere.Path()).filename().string() + "/take.wav";
    EXPECT_THAT(CleanUp(project.Path(), {outside, climbing}), ElementsAre(outside, climbing));
    EXPECT_TRUE(Exists(outside));
}

TEST(CleanupSafety, FolderTypedWithExtraSeparatorsIsCleanedAllTheSame) {
    TempFolder project;
    for (const std::string& typed : {project.Path() + "/", project.Path() + "//"}) {
        project.File("Sub/a.wav");
        const std::vector<std::string> found = Search(typed);
        ASSERT_EQ(found.size(), 1u) << typed;
        EXPECT_TRUE(CleanUp(typed, found).empty()) << typed;
        EXPECT_FALSE(Exists(project / "Sub/a.wav")) << typed;
    }
}

TEST(CleanupSafety, MountsInsideTheProjectAreNeitherSearchedNorCleaned) {
    if (!testing_support::UsePrivateMounts()) GTEST_SKIP() << "this machine refuses a mount namespace of the test's own";
    TempFolder project, library;
    const std::string own = project.File("own.wav");
    library.File("sample.wav");
    std::string why;
    const auto bound = ScopedMount::Bind(library.Path(), project / "Library", why);
    if (!bound) GTEST_SKIP() << why;
    const auto disk = ScopedMount::Make("tmpfs", "tmpfs", project / "Disk", "size=1m", why);
    if (!disk) GTEST_SKIP() << why;
    const std::string onDisk = project.File("Disk/take.wav");

    EXPECT_THAT(Search(project.Path()), ElementsAre(own));

    // A list made before the mounts appeared: the files behind them stay.
    const std::vector<std::string> found = {own, project / "Library/sample.wav", onDisk};
    EXPECT_THAT(CleanUp(project.Path(), found), ElementsAre(project / "Library/sample.wav", onDisk));
    EXPECT_TRUE(Exists(library / "sample.wav"));
    EXPECT_TRUE(Exists(onDisk));
    EXPECT_FALSE(Exists(own));
}

TEST(CleanupSafety, TheFileRemovedIsTheFileTestedWhileAProgramSavesOverIt) {
    TempFolder project;
    const std::string take = project / "take.wav";
    testing_support::RenamingSaver saver(take);

    platform::CleanupFolder folder(project.Path());
    int losses = 0;
    for (int trial = 0; trial < 3'000; ++trial)
        if (folder.Delete(take)) ++losses;
    EXPECT_EQ(losses, 0);
    EXPECT_TRUE(Exists(take));
}

// Two cards from the same recorder hold the same names, and freshly formatted they hold them
// under the same inode numbers; in the same reader they also get the same device number.
TEST(CleanupSafety, AnotherCardPutInTheSameReaderIsLeftAlone) {
    if (!testing_support::UsePrivateMounts()) GTEST_SKIP() << "this machine refuses a mount namespace of the test's own";
    TempFolder scratch;
    std::vector<std::string> cards;
    for (const char* name : {"tarjeta1.img", "tarjeta2.img"}) {
        cards.push_back(scratch.SparseFile(name, 16 * 1024 * 1024));
        ASSERT_EQ(testing_support::RunProgram({"mkfs.ext4", "-q", "-F", cards.back()}), 0) << "mkfs.ext4 (e2fsprogs)";
    }
    const std::string reader = scratch / "lector";
    std::string why;
    std::vector<std::string> found;
    std::optional<platform::FolderIdentity> searched;
    {
        const auto first = ScopedMount::Image("ext4", cards[0], reader, why);
        if (!first) GTEST_SKIP() << why;
        std::ofstream(reader + "/ZOOM0001.WAV") << "toma";
        found = Search(reader);
        searched = platform::IdentityOf(reader);
    }
    const auto second = ScopedMount::Image("ext4", cards[1], reader, why);
    if (!second) GTEST_SKIP() << why;
    std::ofstream(reader + "/ZOOM0001.WAV") << "otra toma";
    ASSERT_THAT(found, ElementsAre(reader + "/ZOOM0001.WAV"));
    ASSERT_TRUE(searched.has_value());

    platform::CleanupFolder folder(reader);
    folder.RequireIdentity(*searched);
    EXPECT_THAT(CleanUpProject(testing_support::ListOf(found), {}, folder, [&](const std::string& path) { return folder.IsInUse(path); }),
                ElementsAre(reader + "/ZOOM0001.WAV"));
    EXPECT_TRUE(Exists(reader + "/ZOOM0001.WAV"));
}

// A program that opens the take over and over, writes to it and closes it again, and tells on
// `losses` each time its open met the file only after it was removed: what it wrote is lost.
class Recorder {
public:
    Recorder(const std::string& path, int losses) {
        child_ = ::fork();
        if (child_ != 0) return;
        for (;;) {
            const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            if (fd < 0) continue;
            struct stat info {};
            if (::write(fd, "x", 1) == 1 && ::fstat(fd, &info) == 0 && info.st_nlink == 0 && ::write(losses, "L", 1) != 1)
                ::_exit(1);
            ::close(fd);
        }
    }
    ~Recorder() {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }

private:
    pid_t child_ = -1;
};

TEST(CleanupSafety, AProgramThatOpensTheFileDuringItsDeletionKeepsIt) {
    TempFolder project;
    const std::string take = project / "take.wav";
    int losses[2];
    ASSERT_EQ(::pipe2(losses, O_CLOEXEC | O_NONBLOCK), 0);
    int deleted = 0;
    {
        Recorder recorder(take, losses[1]);
        platform::CleanupFolder folder(project.Path());
        for (int trial = 0; trial < 2'000; ++trial) {
            project.File("take.wav", "take");
            // Between two of the recorder's opens the file is free, and goes.
            for (int attempt = 0; attempt < 10'000 && Exists(take); ++attempt)
                if (folder.Delete(take)) ++deleted;
        }
    }
    char buffer[4096];
    const ssize_t lost = ::read(losses[0], buffer, sizeof buffer);
    ::close(losses[0]);
    ::close(losses[1]);
    // One window stays open: a program whose open has found the file by its name just before
    // the deletion moved it, and meets the lease only after the last look at it. This program
    // opens the file thousands of times a second and meets that window about once in a few
    // thousand deletions; without the look it lost one write in every ten or so.
    ASSERT_GT(deleted, 1'000);
    EXPECT_LE(std::max<ssize_t>(lost, 0) * 100, deleted) << lost << " writes went into a removed file";
}

TEST(CleanupSafety, HoldersThatALeaseCannotSee) {
    TempFolder project;
    const std::string noAccess = project.File("ioctl.wav");
    const std::string free = project.File("free.wav");
    FileHolder holder({noAccess}, FileHolder::Way::NoAccess);
    EXPECT_THAT(CleanUp(project.Path(), {noAccess, free}), ElementsAre(noAccess));
    EXPECT_TRUE(Exists(noAccess));
    EXPECT_FALSE(Exists(free));
}

TEST(CleanupSafety, FileMappedOnOverlayfsAfterItsDescriptorWasClosed) {
    if (!testing_support::UsePrivateMounts()) GTEST_SKIP() << "this machine refuses a mount namespace of the test's own";
    TempFolder layers;
    layers.File("lower/lower.wav");
    layers.File("upper/upper.wav");
    layers.File("upper/free.wav");
    layers.Folder("work");
    std::string why;
    const auto overlay = ScopedMount::Make("overlay", "overlay", layers / "merged",
                                           "lowerdir=" + layers / "lower" + ",upperdir=" + layers / "upper" + ",workdir=" + layers / "work", why);
    if (!overlay) GTEST_SKIP() << why;
    const std::string merged = layers / "merged";
    {
        FileHolder holder({merged + "/lower.wav", merged + "/upper.wav"}, FileHolder::Way::Mapped);
        EXPECT_THAT(CleanUp(merged, Search(merged)), ElementsAre(merged + "/lower.wav", merged + "/upper.wav"));
    }
    EXPECT_TRUE(Exists(merged + "/lower.wav"));
    EXPECT_TRUE(Exists(merged + "/upper.wav"));
    EXPECT_FALSE(Exists(merged + "/free.wav"));
}

TEST(CleanupSafety, UnprivilegedRunKeepsWhatItCannotJudge) {
    TempFolder project;
    ::chmod(project.Path().c_str(), 0777);
    const std::string heldByRoot = project.File("held.wav");
    const std::string unheldOfRoot = project.File("other.wav");
    const std::string own = project.File("own.wav");
    ::chmod(heldByRoot.c_str(), 0666);
    ::chmod(unheldOfRoot.c_str(), 0666);
    ::chown(own.c_str(), 65534, 65534);
    FileHolder holder({heldByRoot}, FileHolder::Way::Reading);

    // Another user's file takes no lease from this user, who cannot see that user's processes:
    // held or not, it is kept. The user's own file is judged by its lease and goes.
    const int failures = testing_support::RunUnprivileged([&] {
        const auto remaining = CleanUp(project.Path(), {heldByRoot, unheldOfRoot, own});
        return (remaining == std::vector<std::string>{heldByRoot, unheldOfRoot} ? 0 : 1);
    });
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(Exists(heldByRoot));
    EXPECT_TRUE(Exists(unheldOfRoot));
    EXPECT_FALSE(Exists(own));
}

TEST(CleanupSafety, AfterABackupOnlyFilesThatStillMatchTheirCopyGo) {
    TempFolder project, backup;
    const std::string same = project.File("same.wav", "take");
    const std::string grown = project.File("grown.wav", "take");
    const std::string touched = project.File("touched.wav", "take");
    const std::string uncopied = project.File("uncopied.wav", "take");
    for (const char* name : {"same.wav", "grown.wav", "touched.wav"}) {
        std::filesystem::copy_file(project / name, backup / name);
        struct stat source {};
        ::stat((project / name).c_str(), &source);
        const struct timespec times[2] = {source.st_atim, source.st_mtim};
        ::utimensat(AT_FDCWD, (backup / name).c_str(), times, 0);
    }
    // Written after the copy was made: one longer, one the same length but newer.
    {
        std::FILE* file = std::fopen(grown.c_str(), "a");
        std::fputs(" and more", file);
        std::fclose(file);
        const struct timespec later[2] = {{0, UTIME_OMIT}, {2'000'000'000, 0}};
        ::utimensat(AT_FDCWD, touched.c_str(), later, 0);
    }
    EXPECT_THAT(CleanUp(project.Path(), {same, grown, touched, uncopied}, {}, backup.Path()),
                ElementsAre(grown, touched, uncopied));
    EXPECT_FALSE(Exists(same));
    EXPECT_TRUE(Exists(grown) && Exists(touched) && Exists(uncopied));
}

} // namespace
