// What a search finds where Linux decides: permissions, names that are not UTF-8, links,
// pipes, the mount table's drives and the attribute bits that modes and dot names give.

#include "search/DateTime.h"
#include "search/Failure.h"
#include "support/Isolation.h"
#include "support/SearchRecorder.h"
#include "support/InMadrid.h"
#include "support/TempFolder.h"
#include "support/Unprivileged.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using testing::ElementsAre;
using testing_support::ScopedMount;
using testing_support::SearchBench;
using testing_support::TempFolder;

using testing_support::kProjectPatterns;
using testing_support::Sorted;

TEST(SearchResults, UnreadableFolderContributesNothing) {
    TempFolder project;
    project.File("a.wav");
    project.File("Locked/secret.wav");
    project.File("Open/b.wav");
    ASSERT_EQ(::chmod((project / "Locked").c_str(), 0), 0);

    const int failures = testing_support::RunUnprivileged([&] {
        SearchBench bench;
        bench.engine->Find(project.Path(), kProjectPatterns, "", 1);
        const auto found = Sorted(bench.Found());
        const bool right = found == std::vector<std::string>{project / "Open/b.wav", project / "a.wav"};
        return (right ? 0 : 1) | (bench.engine->DirCount() == 2 ? 0 : 2) | (bench.ui.messages.empty() ? 0 : 4);
    });
    EXPECT_EQ(failures, 0);
}

TEST(SearchResults, NamesThatAreNotUtf8AreFoundAndUsableAsPaths) {
    TempFolder project;
    const std::string path = project.File(std::string("toma\xff\xfe.wav"), "abc");
    SearchBench bench;
    bench.engine->Find(project.Path(), kProjectPatterns, "", 1);
    ASSERT_THAT(bench.Found(), ElementsAre(path));
    struct stat info {};
    EXPECT_EQ(::stat(bench.Found().front().c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 3);
}

TEST(SearchResults, LinksToFoldersAreNotFollowedLinksToFilesAreFiles) {
    TempFolder project;
    TempFolder outside;
    outside.File("elsewhere.wav");
    project.File("Sub/a.wav");
    project.Link("Sub/loop", "..");                        // a loop back up
    project.Link("out", outside.Path());                   // a way out of the project
    project.Link("alias.wav", project / "Sub/a.wav");      // a link to a file
    project.Link("dangling.wav", project / "missing.wav"); // leads nowhere
    ASSERT_EQ(::mkfifo((project / "pipe.wav").c_str(), 0644), 0);

    SearchBench bench;
    bench.engine->Find(project.Path(), kProjectPatterns, "", 1);
    EXPECT_THAT(bench.Found(), ElementsAre(project / "alias.wav", project / "Sub/a.wav"));
    EXPECT_EQ(bench.engine->DirCount(), 1);
    EXPECT_EQ(bench.engine->TotalSize(), 2.0);
}

TEST(SearchResults, DriveRootsAreRealSortedMountPoints) {
    SearchBench bench;
    const auto drives = bench.engine->ColDrives();
    std::vector<std::string> roots(drives->begin(), drives->end());
    ASSERT_FALSE(roots.empty());
    EXPECT_TRUE(std::is_sorted(roots.begin(), roots.end()));
    EXPECT_EQ(roots.front(), "/");
    for (const std::string& root : roots) {
        EXPECT_EQ(root.back(), '/');
        EXPECT_NE(root, "/proc/");
        EXPECT_NE(root, "/sys/");
    }
}

// A machine of its own for a search of every drive: a RAM disk as its root, with a project
// folder that a bind mount shows a second time; a second disk, of which one folder is shown again
// at a drive that sorts before it and the whole once more at a drive that sorts after it.
TEST(SearchResults, EveryDriveIsSearchedAndNoFileIsReportedTwice) {
    TempFolder scratch;
    const std::string world = scratch / "world";
    std::vector<std::unique_ptr<ScopedMount>> mounts;
    auto write = [](const std::string& path) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << "x";
    };
    auto prepare = [&](std::string& why) {
        auto kept = [&](std::unique_ptr<ScopedMount> mount) {
            const bool made = mount != nullptr;
            if (made) mounts.push_back(std::move(mount));
            return made;
        };
        if (!kept(ScopedMount::Make("tmpfs", "barrelo-root", world, "", why))) return false;
        for (const char* name : {"/top.wav", "/notes.txt", "/data/proj/take.wav", "/data/proj/Sub/b.wav"})
            write(world + name);
        if (!kept(ScopedMount::Make("tmpfs", "barrelo-disk", world + "/zdisk", "", why))) return false;
        for (const char* name : {"/zdisk/d.wav", "/zdisk/lib/x.wav"}) write(world + name);
        return kept(ScopedMount::Bind(world + "/data/proj", world + "/mirror", why)) &&
               kept(ScopedMount::Bind(world + "/zdisk/lib", world + "/amirror", why)) &&
               kept(ScopedMount::Bind(world + "/zdisk", world + "/ztwice", why));
    };
    auto searchEveryDrive = [] {
        SearchBench bench;
        bench.engine->Find("", "*.wav", "", 1);
        std::string lines;
        for (std::string_view drive : *bench.engine->ColDrives()) lines += "drive " + std::string(drive) + "\n";
        for (const std::string& path : bench.Found()) lines += path + "\n";
        return lines + "count " + std::to_string(bench.engine->FilesCount()) + "\n";
    };
    std::string why;
    const auto output = testing_support::RunInOwnRoot(world, prepare, searchEveryDrive, why);
    if (!output) GTEST_SKIP() << why;

    std::vector<std::string> drives, found;
    std::string count;
    std::istringstream lines(*output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("drive ", 0) == 0)
            drives.push_back(line.substr(6));
        else if (line.rfind("count ", 0) == 0)
            count = line.substr(6);
        else
            found.push_back(line);
    }
    EXPECT_THAT(drives, ElementsAre("/", "/amirror/", "/mirror/", "/zdisk/", "/ztwice/")); // no /proc
    // The bind mount of the project, met after the project itself, and the second disk's folder,
    // met before the disk, are each searched once; so is the disk mounted twice.
    EXPECT_EQ(Sorted(found), (std::vector<std::string>{"/amirror/x.wav", "/data/proj/Sub/b.wav", "/data/proj/take.wav",
                                                       "/top.wav", "/zdisk/d.wav"}));
    EXPECT_EQ(count, "5");
}

TEST(SearchOptions, AttributesMustMatchExactly) {
    TempFolder project;
    const std::string readOnly = project.File("fixed.wav");
    ::chmod(readOnly.c_str(), 0444);
    project.File("plain.wav");
    project.File(".hidden.wav");

    const struct {
        std::int32_t written, stored;
        std::vector<std::string> found;
    } cases[] = {
        {1, 33, {"fixed.wav"}},
        {0, 32, {"plain.wav"}},
        {2, 34, {".hidden.wav"}},
        {-32, 0, {".hidden.wav", "fixed.wav", "plain.wav"}},
    };
    for (const auto& c : cases) {
        SearchBench bench;
        bench.engine->SetAttributes(c.written);
        EXPECT_EQ(bench.engine->Attributes(), c.stored);
        bench.engine->Find(project.Path(), "*.wav", "", 1);
        auto found = bench.Found();
        std::sort(found.begin(), found.end());
        std::vector<std::string> expected;
        for (const std::string& name : c.found) expected.push_back(project / name);
        EXPECT_EQ(found, expected) << c.written;
    }

    SearchBench bench;
    bench.engine->SetAttributes(2'147'483'615);
    EXPECT_EQ(bench.engine->Attributes(), INT32_MAX);
    EXPECT_THROW(bench.engine->SetAttributes(2'147'483'616), RuntimeFailure);
    EXPECT_EQ(bench.engine->Attributes(), INT32_MAX);
}

// Whether the file system that holds `path` keeps the moment each file was made.
bool KeepsBirthTime(const std::string& path) {
    struct statx info {};
    return ::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &info) == 0 && (info.stx_mask & STATX_BTIME) != 0;
}

// The Madrid tests that only a Linux file system can set up.
class InMadridOnLinux : public testing_support::InMadridTest {};

TEST_F(InMadridOnLinux, CreationDateIsTheFileSystemsBirthTimeAndPipesHaveNoDates) {
    TempFolder project;
    const std::string take = project.File("take.wav");
    Touch(take, 2010, 4, 4, 16, 0);
    SearchBench bench;
    // The creation date is the birth time where the file system keeps one (today, not the
    // touched date), else the modification time that stands in for it.
    if (KeepsBirthTime(take))
        EXPECT_GT(bench.engine->GetFileDateTime(take, 0).Days(), DateTime::FromParts(2020, 1, 1).Days());
    else
        EXPECT_DOUBLE_EQ(bench.engine->GetFileDateTime(take, 0).Days(), DateTime::FromParts(2010, 4, 4).Days());
    EXPECT_DOUBLE_EQ(bench.engine->GetFileDateTime(take, 1).Days(), DateTime::FromParts(2010, 4, 4).Days());
    ASSERT_EQ(::mkfifo((project / "pipe.wav").c_str(), 0644), 0);
    EXPECT_DOUBLE_EQ(bench.engine->GetFileDateTime(project / "pipe.wav", 7).Days(), 0); // no listing shows it
}

// On a file system that keeps no birth time (ramfs keeps none), the modification time stands in
// for the creation time, in the dates of a file and in the filters alike.
TEST_F(InMadridOnLinux, ModificationTimeStandsInForAMissingBirthTime) {
    if (!testing_support::UsePrivateMounts()) GTEST_SKIP() << "no mount namespace of its own";
    TempFolder scratch;
    std::string why;
    const auto ram = testing_support::ScopedMount::Make("ramfs", "barrelo-ramfs", scratch / "ram", "", why);
    if (!ram) GTEST_SKIP() << why;
    const std::string take = scratch.File("ram/take.wav");
    ASSERT_FALSE(KeepsBirthTime(take));
    Touch(take, 2010, 4, 4, 16, 5, 59); // 18:05:59 in Madrid

    SearchBench bench;
    auto& engine = *bench.engine;
    EXPECT_DOUBLE_EQ(engine.GetFileDateTime(take, 0).Days(), DateTime::FromParts(2010, 4, 4).Days());
    EXPECT_DOUBLE_EQ(engine.GetFileDateTime(take, 3).Days(), DateTime::FromParts(1899, 12, 30, 18, 5).Days());
    EXPECT_DOUBLE_EQ(engine.GetFileDateTime(take, 6).Days(), DateTime::FromParts(2010, 4, 4, 18, 5, 59).Days());

    engine.SetDateCreationFrom(DateTime::FromParts(2010, 4, 4));
    engine.SetDateCreationTo(DateTime::FromParts(2010, 4, 4));
    engine.Find(scratch / "ram", "*.wav", "", 1);
    EXPECT_EQ(bench.Found(), std::vector<std::string>{take});
    engine.SetDateCreationFrom(DateTime::FromParts(2010, 4, 5));
    engine.Find(scratch / "ram", "*.wav", "", 1);
    EXPECT_TRUE(bench.Found().empty());
}

} // namespace
