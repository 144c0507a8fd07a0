// The cleanup and its in-use test where Linux decides: leases, the picture of the holders,
// permission bits, pipes, links and other users.

#include "cleanup/ProjectCleanup.h"
#include "platform/CleanupFolder.h"
#include "platform/FileUse.h"
#include "platform/linux/HolderPicture.h"
#include "support/CleanupRun.h"
#include "support/FileHolder.h"
#include "support/Isolation.h"
#include "support/TempFolder.h"
#include "support/Unprivileged.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace {

using testing::ElementsAre;
using testing_support::CleanUp;
using testing_support::FileHolder;
using testing_support::TempFolder;

bool Exists(const std::string& path) { return platform::PathExists(path); }

// Checks every way of holding a file against `methods`; returns the number of wrong answers and
// says which on the error stream (the check may run in a child process).
int WrongInUseAnswers(const TempFolder& project, const std::vector<platform::InUseMethod>& methods) {
    // Made once and never held, so every pass also checks that a method does not report an
    // untouched neighbour as in use.
    const std::string free = project.File("free.wav");
    int wrong = 0;
    // Counts wrong answers instead of asserting, so the total can come back as a plain number even
    // from a child process; each miss prints its label with the method and way cast to int.
    auto expect = [&](bool answer, bool expected, const char* what, platform::InUseMethod method, FileHolder::Way way) {
        if (answer == expected) return;
        ++wrong;
        std::fprintf(stderr, "%s: method %d, way %d\n", what, int(method), int(way));
    };
    for (const platform::InUseMethod method : methods) {
        for (const FileHolder::Way way :
             {FileHolder::Way::Reading, FileHolder::Way::Writing, FileHolder::Way::Mapped, FileHolder::Way::NoAccess}) {
            // A descriptor opened for no access takes no part in leases: only the picture sees it.
            if (method == platform::InUseMethod::Lease && way == FileHolder::Way::NoAccess) continue;
            // Remade for each pair: two methods by four ways, less the skipped lease and no-access
            // pair, gives seven held files checked in turn.
            const std::string held = project.File("held.wav", "take");
            {
                FileHolder holder({held}, way);
                expect(platform::IsFileInUse(held, method), true, "held", method, way);
                expect(platform::IsFileInUse(free, method), false, "free", method, way);
            }
            // Asked once the holder's scope has closed: a method still answering true here would
            // keep files that nobody holds.
            expect(platform::IsFileInUse(held, method), false, "released", method, way);
        }
    }
    return wrong;
}

TEST(InUseTest, SeesEveryWayAnotherProcessHoldsAFile) {
    TempFolder project;
    // Best and Lease are both run through every way of holding, except the no-access way, which
    // only Best is asked about.
    EXPECT_EQ(WrongInUseAnswers(project, {platform::InUseMethod::Best, platform::InUseMethod::Lease}), 0);
}

// The picture of the holders alone, checked in a PID namespace of the test's own, where the test
// knows every process there is. A look from inside such a sandbox knows it cannot see the
// machine's other processes, so where it would be the only witness the file is kept.
TEST(InUseTest, PictureOfTheHoldersSeesEveryWayAndKnowsItsLimits) {
    TempFolder project;
    const std::string free = project.File("free.wav");
    // The whole check runs under RunWithOwnProcessTable and returns its count of wrong answers; a
    // result of 77 is read below as a refused namespace.
    const int wrong = testing_support::RunWithOwnProcessTable([&] {
        int wrong = 0;
        auto expect = [&](bool answer, bool expected, const char* what, FileHolder::Way way) {
            if (answer == expected) return;
            ++wrong;
            std::fprintf(stderr, "%s, way %d\n", what, int(way));
        };
        // NoAccessInThread appears only in this test, judged by the picture and by the Best
        // method.
        for (const FileHolder::Way way : {FileHolder::Way::Reading, FileHolder::Way::Writing, FileHolder::Way::Mapped,
                                          FileHolder::Way::NoAccess, FileHolder::Way::NoAccessInThread}) {
            const std::string held = project.File("held.wav", "take");
            FileHolder holder({held}, way);
            // Taken once the holder is in place, then asked about both files, so it must tell them
            // apart by descriptor and stat alone.
            const platform::HolderPicture picture = platform::HolderPicture::Take();
            for (const std::string& path : {held, free}) {
                // This test opens each file itself, yet free.wav must not count as held, so the
                // picture has to leave the asking process's own descriptor out.
                const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                struct stat info {};
                ::fstat(fd, &info);
                expect(picture.Holds(fd, info), path == held, path == held ? "held not seen" : "free seen as held",
                       way);
                ::close(fd);
            }
            // From inside its own PID namespace the picture cannot vouch for the whole machine, so
            // ProcessTable must keep even the free file as in use.
            expect(picture.SeesEveryProcess(), false, "a sandbox's picture taken for the whole machine", way);
            expect(platform::IsFileInUse(free, platform::InUseMethod::ProcessTable), true,
                   "free file cleared by a sandbox's picture", way);
            expect(platform::IsFileInUse(held, platform::InUseMethod::Best), true, "held file not in use", way);
        }
        return wrong;
    });
    if (wrong == 77) GTEST_SKIP() << "this machine refuses a PID namespace of the test's own";
    EXPECT_EQ(wrong, 0);
}

TEST(InUseTest, FilesThatCannotBeOpenedForWritingAreInUse) {
    TempFolder project;
    const std::string readOnly = project.File("read-only.wav");
    ::chmod(readOnly.c_str(), 0444);
    const std::string fifo = project / "pipe.wav";
    ::mkfifo(fifo.c_str(), 0644);
    const std::string folder = project.Folder("folder.wav");
    const std::string link = project.Link("link.wav", readOnly);

    // A read-only file, a pipe, a folder, a link and a missing name: each must be answered in use,
    // so the cleanup keeps it.
    for (const std::string& path : {readOnly, fifo, folder, link, project / "gone.wav"})
        EXPECT_TRUE(platform::IsFileInUse(path)) << path; // for root as well
    struct stat info {};
    ::stat(readOnly.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0444u); // the test changed nothing

    // Mode 0600 leaves the unprivileged child no way into this file; the child returns 0 only when
    // it answers in use, and 1 otherwise.
    const std::string ownedByRoot = project.File("private.wav");
    ::chmod(ownedByRoot.c_str(), 0600);
    const int failures = testing_support::RunUnprivileged([&] { return platform::IsFileInUse(ownedByRoot) ? 0 : 1; });
    EXPECT_EQ(failures, 0);
}

TEST(Deletion, KeepsFilesThatAnotherProcessHoldsOpen) {
    TempFolder project;
    const std::string held = project.File("held.h2");
    const std::string target = project.File("target.wav");
    const std::string link = project.Link("link.wav", target);
    FileHolder holder({held}, FileHolder::Way::Reading);
    platform::CleanupFolder folder(project.Path());
    // Held open for reading by another process, the file is answered InUse and stays.
    EXPECT_EQ(folder.Delete(held), platform::Removal::InUse);
    EXPECT_TRUE(Exists(held));
    EXPECT_EQ(folder.Delete(link), platform::Removal::Deleted); // the link only
    EXPECT_FALSE(Exists(link));
    EXPECT_TRUE(Exists(target));
    // A folder passed to Delete is answered InUse too and is left in place.
    EXPECT_EQ(folder.Delete(project.Folder("folder")), platform::Removal::InUse);
    EXPECT_TRUE(Exists(project / "folder"));
}

TEST(Cleanup, ReadOnlyFilesPipesAndLinks) {
    TempFolder project;
    const std::string readOnly = project.File("fixed.wav");
    ::chmod(readOnly.c_str(), 0444);
    const std::string fifo = project / "pipe.wav";
    ::mkfifo(fifo.c_str(), 0644);
    const std::string target = project.File("target.wav");
    const std::string link = project.Link("link.wav", target);

    // CleanUp returns the paths it kept: the read-only file and the pipe, not the link, which goes
    // as a name of its own.
    EXPECT_THAT(CleanUp(project, {readOnly, fifo, link}), ElementsAre(readOnly, fifo));
    EXPECT_TRUE(Exists(readOnly));
    EXPECT_TRUE(Exists(fifo));
    EXPECT_FALSE(Exists(link));
    EXPECT_TRUE(Exists(target)); // never followed
}

TEST(Cleanup, FileWhoseDeletionFailsStaysListed) {
    TempFolder project;
    // Locked loses its write bits below, so nothing inside it can be unlinked without privilege;
    // Open, its file and the locked file go to uid and gid 65534.
    const std::string locked = project.File("Locked/take.wav");
    const std::string open = project.File("Open/take.wav");
    ::chmod((project / "Locked").c_str(), 0555);
    ::chown(locked.c_str(), 65534, 65534);
    ::chown(open.c_str(), 65534, 65534);
    ::chown((project / "Open").c_str(), 65534, 65534);

    const int failures = testing_support::RunUnprivileged([&] {
        const auto remaining = CleanUp(project, {locked, open});
        // Each failure sets its own bit: 1 when the remaining list is not the locked file alone, 2
        // when the locked file vanished, 4 when the open file stayed; 6 means both of the last
        // two.
        return (remaining == std::vector<std::string>{locked} ? 0 : 1) | (Exists(locked) ? 0 : 2) |
               (Exists(open) ? 4 : 0);
    });
    EXPECT_EQ(failures, 0);
}

} // namespace
