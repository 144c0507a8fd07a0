// What a search reports, in what order, and what it counts.

#include "support/Isolation.h"
#include "support/SearchRecorder.h"
#include "support/TempFolder.h"
#include "support/Unprivileged.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using testing::ElementsAre;
using testing::UnorderedElementsAre;
using testing_support::ScopedMount;
using testing_support::SearchBench;
using testing_support::TempFolder;

constexpr const char* kProjectPatterns = "*.wav;*.h2;*.hdp;*.cue";

std::vector<std::string> Sorted(std::vector<std::string> paths) {
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST(SearchResults, FolderFilesComeBeforeSubfolderFilesWithOrWithoutTrailingSeparator) {
    TempFolder project;
    project.File("a.wav");
    project.File("Sub/b.wav");
    project.File("Sub/Deeper/c.wav");
    project.File("Sub/notes.txt");

    for (const std::string& folder : {project.Path(), project.Path() + "/"}) {
        SearchBench bench;
        bench.engine->Find(folder, kProjectPatterns, "", 1);
        EXPECT_THAT(bench.Found(), ElementsAre(project / "a.wav", project / "Sub/b.wav", project / "Sub/Deeper/c.wav"));
        EXPECT_THAT(bench.recorder.events,
                    ElementsAre("InitSearch", project / "a.wav", project / "Sub/b.wav", project / "Sub/Deeper/c.wav",
                                "EndSearch"));
        EXPECT_EQ(bench.engine->FilesCount(), 3);
        EXPECT_EQ(bench.engine->DirCount(), 2);
        EXPECT_TRUE(bench.ui.messages.empty());
    }
}

TEST(SearchResults, PatternListsDecideWhichNamesAreFound) {
    TempFolder project;
    for (const char* name : {"a.wav", "B.WAV", "c.Hdp", "d.cue", "e.h2", "noext", "f.txt", ".wav", "g.wav.bak"})
        project.File(name);
    project.File("takes.wav/inner.wav"); // a folder whose name fits is searched, never reported

    const struct {
        std::string patterns;
        std::vector<std::string> names;
    } cases[] = {
        {kProjectPatterns, {"B.WAV", "a.wav", "c.Hdp", "d.cue", "e.h2", "takes.wav/inner.wav"}},
        {"", {"B.WAV", "a.wav", "c.Hdp", "d.cue", "e.h2", "f.txt", "g.wav.bak", "noext", "takes.wav/inner.wav"}},
        {"*.wav", {"B.WAV", "a.wav", "takes.wav/inner.wav"}},
        {"*.WAV;*.wav", {"B.WAV", "a.wav", "takes.wav/inner.wav"}},                 // each file once
        {"*.wav;;", {"B.WAV", "a.wav", "noext", "takes.wav/inner.wav"}},             // no extension too
        {"*.wav; *.h2; *.hdp; *.cue", {"B.WAV", "a.wav", "takes.wav/inner.wav"}},    // blanks spoil the rest
        {"*.", {"noext"}},                                                           // names without a dot
        {"*.wav.", {"B.WAV", "a.wav", "takes.wav/inner.wav"}},                       // trailing dot dropped
        {"*.wa?;*.h2", {"e.h2"}},                                                    // extensions as written
    };
    for (const auto& c : cases) {
        SearchBench bench;
        bench.engine->Find(project.Path(), c.patterns, "", 1);
        std::vector<std::string> expected;
        for (const std::string& name : c.names) expected.push_back(project / name);
        EXPECT_EQ(Sorted(bench.Found()), Sorted(expected)) << '"' << c.patterns << '"';
        EXPECT_EQ(bench.engine->FilesCount(), static_cast<int>(expected.size()));
    }
}

TEST(SearchResults, NameFilterWithBothFindOptions) {
    TempFolder project;
    for (const char* name : {"Take 1.Final.WAV", "take 1.wav", "Toma Ñ.wav", " take 1 .wav", "other.wav"}) project.File(name);

    const struct {
        std::string name;
        int option;
        std::vector<std::string> found;
    } cases[] = {
        {"", 1, {" take 1 .wav", "Take 1.Final.WAV", "Toma Ñ.wav", "other.wav", "take 1.wav"}},
        {"TAKE 1", 1, {" take 1 .wav", "Take 1.Final.WAV", "take 1.wav"}},
        {"toma ñ", 1, {"Toma Ñ.wav"}},
        {"take 1", 0, {" take 1 .wav", "take 1.wav"}},          // equal after trimming blanks
        {"  Take 1.final ", 2, {"Take 1.Final.WAV"}},          // the base keeps all but the last dot
        {"take", 0, {}},
    };
    for (const auto& c : cases) {
        SearchBench bench;
        bench.engine->Find(project.Path(), "*.wav", c.name, c.option);
        std::vector<std::string> expected;
        for (const std::string& name : c.found) expected.push_back(project / name);
        EXPECT_EQ(Sorted(bench.Found()), Sorted(expected)) << '"' << c.name << "\" option " << c.option;
    }
}

TEST(SearchResults, LettersOfEveryScriptAreFoundWithoutRegardToCase) {
    TempFolder project;
    for (const char* name : {"ČAS 1.wav", "Ωμέγα.WAV", "Жук.wav", "ĐURO.ŁAC", "other.wav"}) project.File(name);

    const struct {
        std::string patterns, name;
        int option;
        std::vector<std::string> found;
    } cases[] = {
        {"čas*.wav", "", 1, {"ČAS 1.wav"}},              // the listing's one pattern
        {"*.wav", "ΩΜΈΓΑ", 0, {"Ωμέγα.WAV"}},            // the name, equal
        {"*.wav", "жУ", 1, {"Жук.wav"}},                 // the name, contained
        {"*.łac;*.h2", "", 1, {"ĐURO.ŁAC"}},            // the extensions of a list
    };
    for (const auto& c : cases) {
        SearchBench bench;
        bench.engine->Find(project.Path(), c.patterns, c.name, c.option);
        std::vector<std::string> expected;
        for (const std::string& name : c.found) expected.push_back(project / name);
        EXPECT_EQ(bench.Found(), expected) << c.patterns << " \"" << c.name << '"';
    }
}

TEST(SearchResults, EmptyBaseNameIsNeverFoundByContainment) {
    TempFolder project;
    project.File(".wav");
    SearchBench bench;
    bench.engine->Find(project.Path(), "*.wav", "", 1);
    EXPECT_TRUE(bench.Found().empty());
}

TEST(SearchResults, SubfoldersOffStaysInTheFolder) {
    TempFolder project;
    project.File("a.wav");
    project.File("Sub/b.wav");
    SearchBench bench;
    bench.engine->SetSearchSubDirs(false);
    bench.engine->Find(project.Path(), kProjectPatterns, "", 1);
    EXPECT_THAT(bench.Found(), ElementsAre(project / "a.wav"));
    EXPECT_EQ(bench.engine->DirCount(), 0);
}

TEST(SearchResults, LargeFilesAddTheirFullSize) {
    TempFolder project;
    project.SparseFile("big.wav", 5'000'000'000ULL);
    project.File("small.wav", std::string(700, 'x'));
    SearchBench bench;
    bench.engine->Find(project.Path(), kProjectPatterns, "", 1);
    EXPECT_EQ(bench.engine->TotalSize(), 5'000'000'700.0);
}

TEST(SearchResults, MissingFolderRaisesBothEventsQuietly) {
    TempFolder project;
    SearchBench bench;
    bench.engine->Find(project / "missing", kProjectPatterns, "", 1);
    EXPECT_THAT(bench.recorder.events, ElementsAre("InitSearch", "EndSearch"));
    EXPECT_EQ(bench.engine->FilesCount(), 0);
    EXPECT_TRUE(bench.ui.messages.empty());
}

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
    project.Link("Sub/loop", "..");                          // a loop back up
    project.Link("out", outside.Path());                     // a way out of the project
    project.Link("alias.wav", project / "Sub/a.wav");        // a link to a file
    project.Link("dangling.wav", project / "missing.wav");   // leads nowhere
    ASSERT_EQ(::mkfifo((project / "pipe.wav").c_str(), 0644), 0);

    SearchBench bench;
    bench.engine->Find(project.Path(), kProjectPatterns, "", 1);
    EXPECT_THAT(bench.Found(), ElementsAre(project / "alias.wav", project / "Sub/a.wav"));
    EXPECT_EQ(bench.engine->DirCount(), 1);
    EXPECT_EQ(bench.engine->TotalSize(), 2.0);
}

TEST(SearchResults, ColExtensionsFollowsTheLastPreparedList) {
    TempFolder project;
    SearchBench bench;
    EXPECT_EQ(bench.engine->ColExtensions(), nullptr);

    bench.engine->Find(project.Path(), "*.wav", "", 1);
    auto one = bench.engine->ColExtensions();
    ASSERT_NE(one, nullptr);
    EXPECT_THAT(std::vector<std::string>(one->begin(), one->end()), ElementsAre("*.wav"));

    bench.engine->Find(project.Path(), kProjectPatterns, "", 1);
    auto several = bench.engine->ColExtensions();
    EXPECT_THAT(std::vector<std::string>(several->begin(), several->end()), ElementsAre("wav", "h2", "hdp", "cue"));
    EXPECT_NE(several, bench.engine->ColExtensions()); // a new list at each read

    bench.engine->Find(project.Path(), "*.wav;;", "", 1);
    auto withEmpty = bench.engine->ColExtensions();
    EXPECT_THAT(std::vector<std::string>(withEmpty->begin(), withEmpty->end()), ElementsAre("wav"));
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
        for (const char* name : {"/top.wav", "/notes.txt", "/data/proj/take.wav", "/data/proj/Sub/b.wav"}) write(world + name);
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
        if (line.rfind("drive ", 0) == 0) drives.push_back(line.substr(6));
        else if (line.rfind("count ", 0) == 0) count = line.substr(6);
        else found.push_back(line);
    }
    EXPECT_THAT(drives, ElementsAre("/", "/amirror/", "/mirror/", "/zdisk/", "/ztwice/")); // no /proc
    // The bind mount of the project, met after the project itself, and the second disk's folder,
    // met before the disk, are each searched once; so is the disk mounted twice.
    EXPECT_EQ(Sorted(found), (std::vector<std::string>{"/amirror/x.wav", "/data/proj/Sub/b.wav", "/data/proj/take.wav",
                                                       "/top.wav", "/zdisk/d.wav"}));
    EXPECT_EQ(count, "5");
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

} // namespace
