// The cleanup attacked where Linux decides: folders swapped for links, mounts inside the project,
// holders that a lease cannot see, overlayfs, and a run without privileges.

#include "platform/CleanupFolder.h"
#include "platform/linux/Descriptor.h"
#include "support/ChildProcess.h"
#include "support/CleanupRun.h"
#include "support/DeepFolder.h"
#include "support/FileHolder.h"
#include "support/Isolation.h"
#include "support/SearchRecorder.h"
#include "support/TempFolder.h"
#include "support/Unprivileged.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace {

using testing::ElementsAre;
using testing::UnorderedElementsAre;
using testing_support::CleanUp;
using testing_support::FileHolder;
using testing_support::FindProjectFiles;
using testing_support::ScopedMount;
using testing_support::TempFolder;

bool Exists(const std::string& path) { return platform::PathExists(path); }

TEST(CleanupSafety, FolderSwappedForALinkAfterTheSearchIsNotFollowed) {
    TempFolder project, library;
    project.File("a.wav");
    project.File("Sub/b.wav");
    project.File("Deep/Sub/c.wav");
    const std::string libraryTake = library.File("b.wav");
    const std::string libraryDeep = library.File("Sub/c.wav");
    const std::vector<std::string> found = FindProjectFiles(project.Path());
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

TEST(CleanupSafety, FolderMovedOutOfTheProjectDuringTheCleanupKeepsItsFiles) {
    TempFolder project, keep;
    const std::string first = project.File("A/t1.wav");
    const std::string second = project.File("A/t2.wav");
    platform::CleanupFolder folder(project.Path());
    ASSERT_FALSE(folder.IsInUse(first));
    ASSERT_EQ(folder.Delete(first), platform::Removal::Deleted);
    // The user moves the folder away to keep it, between two files of the cleanup.
    std::filesystem::rename(project / "A", keep / "A");
    EXPECT_TRUE(folder.IsInUse(second));
    EXPECT_NE(folder.Delete(second), platform::Removal::Deleted);
    EXPECT_TRUE(std::filesystem::exists(keep / "A/t2.wav"));
}

std::string Contents(const std::string& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The names that a deletion hides files under while it checks them.
std::vector<std::string> PrivateNamesIn(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.path().filename().string().find(".barrelo-") != std::string::npos) found.push_back(entry.path());
    return found;
}

// The file is tested and found unused; then, before its deletion, something changes. The folder
// that held the file before it, which the cleanup keeps open for the next file of that folder,
// is the tested file's folder too. Whatever changed, the tested file stays where it is now, under
// its own name, and any file that took its place stays as well.
TEST(CleanupSafety, ChangeBetweenTheTestAndTheDeletionKeepsTheFile) {
    struct Case {
        const char* change;
        // Makes the change; says where the tested file is now, and fills `others` with the files
        // that took a place of the project's and must stay too.
        std::function<std::string(const TempFolder& project, const TempFolder& keep, std::vector<std::string>& others)>
            make;
    };
    auto move = [](const std::string& from, const std::string& to) { std::filesystem::rename(from, to); };
    const Case cases[] = {
        {"its folder moved out of the project",
         [&](const TempFolder& project, const TempFolder& keep, std::vector<std::string>&) {
             move(project / "A/B", keep / "B");
             return keep / "B/t2.wav";
         }},
        {"a folder above it moved out of the project",
         [&](const TempFolder& project, const TempFolder& keep, std::vector<std::string>&) {
             move(project / "A", keep / "A");
             return keep / "A/B/t2.wav";
         }},
        {"its folder moved out and a link to it put in its place",
         [&](const TempFolder& project, const TempFolder& keep, std::vector<std::string>&) {
             move(project / "A/B", keep / "B");
             project.Link("A/B", keep / "B");
             return keep / "B/t2.wav";
         }},
        {"a folder above it moved out and a link to it put in its place",
         [&](const TempFolder& project, const TempFolder& keep, std::vector<std::string>&) {
             move(project / "A", keep / "A");
             project.Link("A", keep / "A");
             return keep / "A/B/t2.wav";
         }},
        {"its folder moved out and another folder with a file of the same name put in its place",
         [&](const TempFolder& project, const TempFolder& keep, std::vector<std::string>& others) {
             move(project / "A/B", keep / "B");
             others.push_back(project.File("A/B/t2.wav", "nuevo"));
             return keep / "B/t2.wav";
         }},
        {"its folder renamed within the project",
         [&](const TempFolder& project, const TempFolder&, std::vector<std::string>&) {
             move(project / "A/B", project / "A/C");
             return project / "A/C/t2.wav";
         }},
        {"its folder renamed within the project and another folder with a file of the same name put in its place",
         [&](const TempFolder& project, const TempFolder&, std::vector<std::string>& others) {
             move(project / "A/B", project / "C");
             others.push_back(project.File("A/B/t2.wav", "nuevo"));
             return project / "C/t2.wav";
         }},
        {"another program saved over it",
         [&](const TempFolder& project, const TempFolder&, std::vector<std::string>& others) {
             const std::string take = project / "A/B/t2.wav";
             const int failed = testing_support::RunInChild([&] {
                 std::ofstream(take + ".tmp") << "nuevo";
                 return ::rename((take + ".tmp").c_str(), take.c_str());
             });
             EXPECT_EQ(failed, 0);
             others.push_back(take);
             // The tested file itself is gone with the save; move it nowhere.
             return std::string();
         }},
        {"another program removed it and saved a new file under its name",
         [&](const TempFolder& project, const TempFolder&, std::vector<std::string>& others) {
             const std::string take = project / "A/B/t2.wav";
             const int failed = testing_support::RunInChild([&] {
                 if (::unlink(take.c_str()) != 0) return 1;
                 std::ofstream(take) << "nuevo";
                 return 0;
             });
             EXPECT_EQ(failed, 0);
             others.push_back(take);
             return std::string();
         }},
        {"another program began to open it",
         [&](const TempFolder& project, const TempFolder&, std::vector<std::string>&) {
             const std::string take = project / "A/B/t2.wav";
             // The open waits for the cleanup's lease, or, as here, gives up at once; either way
             // the program is about to use the file.
             const int opened = testing_support::RunInChild([&] {
                 const int fd = ::open(take.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                 return fd < 0 && errno == EWOULDBLOCK ? 0 : 1;
             });
             EXPECT_EQ(opened, 0) << "the lease did not hold the program off";
             return take;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        TempFolder project, keep;
        const std::string first = project.File("A/B/t1.wav");
        const std::string second = project.File("A/B/t2.wav", "probado");
        platform::CleanupFolder folder(project.Path());
        ASSERT_FALSE(folder.IsInUse(first));
        ASSERT_EQ(folder.Delete(first), platform::Removal::Deleted);
        ASSERT_FALSE(folder.IsInUse(second));
        std::vector<std::string> others;
        const std::string tested = c.make(project, keep, others);
        EXPECT_NE(folder.Delete(second), platform::Removal::Deleted);
        if (!tested.empty()) {
            EXPECT_EQ(Contents(tested), "probado");
        }
        for (const std::string& other : others) EXPECT_EQ(Contents(other), "nuevo") << other;
        EXPECT_THAT(PrivateNamesIn(project.Path()), testing::IsEmpty());
        EXPECT_THAT(PrivateNamesIn(keep.Path()), testing::IsEmpty());
    }
}

// The holders' picture is taken when a cleanup starts. A file made after that may be given the
// inode number of one that another process (another test running alongside) held then, and the
// picture keeps it: safe, but not what the tests of folders swapped meanwhile look at. Their files
// made meanwhile are judged by the lease alone.
platform::CleanupFolder CleanupOfFilesMadeLater(const std::string& folder) {
    return platform::CleanupFolder(folder, platform::InUseMethod::Lease);
}

// A folder put in the place of one whose files the cleanup was deleting is a folder of the project
// like any other: its files go, and those of the folder that left stay.
TEST(CleanupSafety, FolderPutInThePlaceOfOneThatLeftIsCleanedAsItsOwn) {
    TempFolder project, keep;
    const std::string first = project.File("A/t1.wav");
    project.File("A/t2.wav", "probado");
    platform::CleanupFolder folder = CleanupOfFilesMadeLater(project.Path());
    ASSERT_FALSE(folder.IsInUse(first));
    ASSERT_EQ(folder.Delete(first), platform::Removal::Deleted);
    std::filesystem::rename(project / "A", keep / "A");
    for (const std::string& path : {project.File("A/t2.wav"), project.File("A/t3.wav")}) {
        EXPECT_FALSE(folder.IsInUse(path)) << path;
        EXPECT_EQ(folder.Delete(path), platform::Removal::Deleted) << path;
        EXPECT_FALSE(Exists(path));
    }
    EXPECT_EQ(Contents(keep / "A/t2.wav"), "probado");
    EXPECT_THAT(PrivateNamesIn(keep.Path()), testing::IsEmpty());
}

// What happens in a folder meanwhile: the names created, removed or moved in or out of it.
class FolderWatch {
public:
    explicit FolderWatch(const std::string& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) ::inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO);
    }
    ~FolderWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;
    bool Watching() const { return fd_ >= 0; }
    std::vector<std::string> Changes() const {
        std::vector<std::string> changes;
        alignas(inotify_event) char buffer[8192];
        for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                changes.push_back((event->mask & (IN_CREATE | IN_MOVED_TO) ? "+" : "-") +
                                  std::string(event->len > 0 ? event->name : ""));
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        return changes;
    }

private:
    int fd_;
};

// Between two files of a folder, the user moves the folder out of the project to keep it and puts
// a new folder of the same name in its place, with takes of the same names (a recorder numbers its
// takes from one again). The cleanup holds the old folder open from the first file. Nothing in the
// old folder is renamed, moved or removed, even when somebody has given the tested file, in the new
// folder, the private names that its deletion will try; and a name of the kept take there that is
// the tested file itself is still there at the end.
TEST(CleanupSafety, FolderSwappedBetweenTwoFilesKeepsItsTakesUntouched) {
    struct Case {
        const char* change;
        std::string name;
        bool privateNamesTaken; // given to the tested file in the new folder beforehand
        bool keptTakeIsTheTestedFile;
    };
    // 255 bytes, the longest name: the deletion hides it in a private folder under its own name.
    const std::string longest = std::string(251, 't') + ".wav";
    const Case cases[] = {
        {"a take of the same name", "t2.wav", false, false},
        {"a take of the same name, its private names taken", "t2.wav", true, false},
        {"a take of the longest name", longest, false, false},
        {"a take of the longest name, its private names taken", longest, true, false},
        {"the tested take itself under the same name, its private names taken", "t2.wav", true, true},
    };
    const std::string process = std::to_string(::getpid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        TempFolder project, keep;
        const std::string first = project.File("A/t1.wav");
        project.File("A/" + c.name, "guardada");
        platform::CleanupFolder folder = CleanupOfFilesMadeLater(project.Path());
        ASSERT_FALSE(folder.IsInUse(first));
        ASSERT_EQ(folder.Delete(first), platform::Removal::Deleted);

        std::filesystem::rename(project / "A", keep / "A");
        const std::string tested = project.File("A/" + c.name, "nueva");
        const std::string kept = keep / ("A/" + c.name);
        if (c.keptTakeIsTheTestedFile) {
            std::filesystem::remove(kept);
            std::filesystem::create_hard_link(tested, kept);
        }
        // The first removal was the first file's; the second file may take two tries.
        for (int removal = 2; c.privateNamesTaken && removal <= 3; ++removal) {
            const std::string tag = ".barrelo-" + process + "-" + std::to_string(removal);
            if (c.name == longest) {
                const std::string privateFolder = project.Folder("A/" + tag);
                std::filesystem::create_hard_link(tested, privateFolder + "/" + c.name);
            } else {
                std::filesystem::create_hard_link(tested, project / ("A/." + c.name + tag));
            }
        }
        const FolderWatch watch(keep / "A");
        ASSERT_TRUE(watch.Watching());

        ASSERT_FALSE(folder.IsInUse(tested));
        const platform::Removal removal = folder.Delete(tested);
        if (!c.privateNamesTaken) {
            EXPECT_EQ(removal, platform::Removal::Deleted);
        }
        EXPECT_EQ(Contents(kept), c.keptTakeIsTheTestedFile ? "nueva" : "guardada");
        EXPECT_THAT(PrivateNamesIn(keep.Path()), testing::IsEmpty());
        // The tested file under a name of the old folder too: nothing there tells that folder from
        // the new one without looking from the project down, which a file of its own folder is
        // spared; that name is moved aside and put back.
        if (!c.keptTakeIsTheTestedFile) {
            EXPECT_THAT(watch.Changes(), testing::IsEmpty());
        }
    }
}

// Files of two folders taken in turns, as a search that lists a folder's files after its
// subfolders' gives them: each folder is found again from the project down when its turn comes
// back, so a folder swapped meanwhile is cleaned as the new folder it is, and the old one keeps
// its files.
TEST(CleanupSafety, FoldersTakenInTurnsAreEachFoundAgain) {
    TempFolder project, keep;
    const std::vector<std::string> before = {project.File("A/t1.wav"), project.File("B/t1.wav")};
    project.File("A/t2.wav", "guardada");
    const std::string held = project.File("B/t2.wav", "usada");
    FileHolder holder({held}, FileHolder::Way::Reading);
    platform::CleanupFolder folder = CleanupOfFilesMadeLater(project.Path());
    for (const std::string& path : before) {
        ASSERT_FALSE(folder.IsInUse(path)) << path;
        ASSERT_EQ(folder.Delete(path), platform::Removal::Deleted) << path;
    }
    std::filesystem::rename(project / "A", keep / "A");
    const std::vector<std::string> after = {project.File("A/t2.wav", "nueva"), held, project.File("A/t3.wav")};
    for (const std::string& path : after) {
        const bool inUse = folder.IsInUse(path);
        EXPECT_EQ(inUse, path == held) << path;
        EXPECT_EQ(folder.Delete(path), path == held ? platform::Removal::InUse : platform::Removal::Deleted) << path;
        EXPECT_EQ(Exists(path), path == held) << path;
    }
    EXPECT_EQ(Contents(keep / "A/t2.wav"), "guardada");
    EXPECT_EQ(Contents(held), "usada");
    EXPECT_THAT(PrivateNamesIn(project.Path()), testing::IsEmpty());
}

// A card mounted over a folder whose files the cleanup was deleting, before the next file's test or
// between its test and its deletion: the folder kept open from the first file lies under the card
// now, and neither the card's take nor the covered one goes.
TEST(CleanupSafety, DiskMountedOverTheKeptFolderBetweenTwoFilesIsNotEntered) {
    if (!testing_support::UsePrivateMounts())
        GTEST_SKIP() << "this machine refuses a mount namespace of the test's own";
    for (const bool afterTheTest : {false, true}) {
        SCOPED_TRACE(afterTheTest ? "mounted between the test and the deletion" : "mounted before the test");
        TempFolder project;
        const std::string first = project.File("A/t1.wav");
        const std::string take = project.File("A/t2.wav", "cubierta");
        platform::CleanupFolder folder(project.Path());
        ASSERT_FALSE(folder.IsInUse(first));
        ASSERT_EQ(folder.Delete(first), platform::Removal::Deleted);
        std::string why;
        std::unique_ptr<ScopedMount> card;
        auto mount = [&] {
            card = ScopedMount::Make("tmpfs", "tmpfs", project / "A", "size=1m", why);
            if (card) std::ofstream(take) << "tarjeta";
        };
        if (!afterTheTest) mount();
        const bool inUse = folder.IsInUse(take);
        if (afterTheTest) mount();
        if (!card) GTEST_SKIP() << why;
        EXPECT_EQ(inUse, !afterTheTest);
        EXPECT_NE(folder.Delete(take), platform::Removal::Deleted);
        EXPECT_EQ(Contents(take), "tarjeta");
        card.reset();
        EXPECT_EQ(Contents(take), "cubierta");
        EXPECT_THAT(PrivateNamesIn(project.Path()), testing::IsEmpty());
    }
}

// A path longer than the system takes whole is never resolved, so its file stays; files above it
// go.
TEST(CleanupSafety, FileDeeperThanAPathCanNameStays) {
    TempFolder project;
    const std::string shallow = project.File("Sesion/t1.wav");
    // "d/" per level: 1,000 levels make a path of about 2,000 bytes, 2,100 one past 4,096.
    const std::string middle = testing_support::MakeDeepFolder(project.Path(), 1000) + "/t2.wav";
    std::ofstream(middle) << "x";
    const std::string deep = testing_support::MakeDeepFolder(project.Folder("Hondo"), 2100) + "/t3.wav";
    ASSERT_GT(deep.size(), static_cast<std::size_t>(PATH_MAX));
    // Reached from a folder halfway down, as a path that long cannot be named in one go.
    const std::size_t cut = deep.find('/', 2000);
    const platform::Descriptor halfway(::open(deep.substr(0, cut).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(halfway.Valid());
    const std::string rest = deep.substr(cut + 1);
    EXPECT_TRUE(
        platform::Descriptor(::openat(halfway.Get(), rest.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644)).Valid());
    struct stat info {};
    ASSERT_EQ(::fstatat(halfway.Get(), rest.c_str(), &info, AT_SYMLINK_NOFOLLOW), 0);

    const std::vector<std::string> remaining = CleanUp(project.Path(), {shallow, middle, deep});
    EXPECT_THAT(remaining, testing::Not(testing::Contains(shallow)));
    EXPECT_THAT(remaining, testing::Not(testing::Contains(middle)));
    EXPECT_FALSE(Exists(shallow));
    EXPECT_FALSE(Exists(middle));
    EXPECT_EQ(::fstatat(halfway.Get(), rest.c_str(), &info, AT_SYMLINK_NOFOLLOW), 0) << "the deepest take is gone";
    // Kept, so listed among the files that remain: a path too long to look at is not one that is gone.
    EXPECT_THAT(remaining, testing::Contains(deep));
    testing_support::RemoveDeepFolder(project.Path(), 1000);
    testing_support::RemoveDeepFolder(project / "Hondo", 2100);
}

// Held files among the files of one folder, which the cleanup takes one after the other through
// the folder it keeps open: each held file stays, whatever way it is held, and its neighbours go.
TEST(CleanupSafety, HeldFilesAmongTheirNeighboursStay) {
    TempFolder project;
    std::vector<std::string> found, held;
    std::vector<std::unique_ptr<FileHolder>> holders;
    for (const FileHolder::Way way :
         {FileHolder::Way::Reading, FileHolder::Way::Writing, FileHolder::Way::Mapped, FileHolder::Way::NoAccess}) {
        const std::string number = std::to_string(found.size());
        found.push_back(project.File("Sesion/Tomas/free" + number + ".wav"));
        found.push_back(project.File("Sesion/Tomas/held" + number + ".wav"));
        held.push_back(found.back());
        holders.push_back(std::make_unique<FileHolder>(std::vector<std::string>{found.back()}, way));
    }
    found.push_back(project.File("Sesion/Tomas/last.wav"));
    EXPECT_EQ(CleanUp(project.Path(), found), held);
    for (const std::string& path : found)
        EXPECT_EQ(Exists(path), std::find(held.begin(), held.end(), path) != held.end()) << path;
}

TEST(CleanupSafety, FolderTypedWithExtraSeparatorsIsCleanedAllTheSame) {
    TempFolder project;
    for (const std::string& typed : {project.Path() + "/", project.Path() + "//"}) {
        project.File("Sub/a.wav");
        const std::vector<std::string> found = FindProjectFiles(typed);
        ASSERT_EQ(found.size(), 1u) << typed;
        EXPECT_TRUE(CleanUp(typed, found).empty()) << typed;
        EXPECT_FALSE(Exists(project / "Sub/a.wav")) << typed;
    }
}

// Two cards from the same recorder hold the same names, and freshly formatted they hold them
// under the same inode numbers; in the same reader they also get the same device number.
TEST(CleanupSafety, AnotherCardPutInTheSameReaderIsLeftAlone) {
    if (!testing_support::UsePrivateMounts())
        GTEST_SKIP() << "this machine refuses a mount namespace of the test's own";
    TempFolder scratch;
    std::vector<std::string> cards;
    for (const char* name : {"tarjeta1.img", "tarjeta2.img"}) {
        cards.push_back(scratch.SparseFile(name, 16 * 1024 * 1024));
        ASSERT_EQ(testing_support::RunProgram({"mkfs.ext4", "-q", "-F", cards.back()}), 0) << "mkfs.ext4 (e2fsprogs)";
    }
    const std::string reader = scratch / "lector";
    std::string why;
    std::vector<std::string> found;
    std::optional<platform::FileIdentity> searched;
    {
        const auto first = ScopedMount::Image("ext4", cards[0], reader, why);
        if (!first) GTEST_SKIP() << why;
        std::ofstream(reader + "/ZOOM0001.WAV") << "toma";
        found = FindProjectFiles(reader);
        searched = platform::IdentityOf(reader);
    }
    const auto second = ScopedMount::Image("ext4", cards[1], reader, why);
    if (!second) GTEST_SKIP() << why;
    std::ofstream(reader + "/ZOOM0001.WAV") << "otra toma";
    ASSERT_THAT(found, ElementsAre(reader + "/ZOOM0001.WAV"));
    ASSERT_TRUE(searched.has_value());

    platform::CleanupFolder folder(reader);
    folder.RequireIdentity(*searched);
    EXPECT_THAT(CleanUpProject(testing_support::ListOf(found), {}, folder,
                               [&](const std::string& path) { return folder.IsInUse(path); })
                    .remaining,
                ElementsAre(reader + "/ZOOM0001.WAV"));
    EXPECT_TRUE(Exists(reader + "/ZOOM0001.WAV"));
}

TEST(CleanupSafety, MountsInsideTheProjectAreNeitherSearchedNorCleaned) {
    if (!testing_support::UsePrivateMounts())
        GTEST_SKIP() << "this machine refuses a mount namespace of the test's own";
    TempFolder project, library;
    const std::string own = project.File("own.wav");
    library.File("sample.wav");
    std::string why;
    const auto bound = ScopedMount::Bind(library.Path(), project / "Library", why);
    if (!bound) GTEST_SKIP() << why;
    const auto disk = ScopedMount::Make("tmpfs", "tmpfs", project / "Disk", "size=1m", why);
    if (!disk) GTEST_SKIP() << why;
    const std::string onDisk = project.File("Disk/take.wav");

    EXPECT_THAT(FindProjectFiles(project.Path()), ElementsAre(own));

    // A list made before the mounts appeared: the files behind them stay.
    const std::vector<std::string> found = {own, project / "Library/sample.wav", onDisk};
    EXPECT_THAT(CleanUp(project.Path(), found), ElementsAre(project / "Library/sample.wav", onDisk));
    EXPECT_TRUE(Exists(library / "sample.wav"));
    EXPECT_TRUE(Exists(onDisk));
    EXPECT_FALSE(Exists(own));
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
    if (!testing_support::UsePrivateMounts())
        GTEST_SKIP() << "this machine refuses a mount namespace of the test's own";
    TempFolder layers;
    layers.File("lower/lower.wav");
    layers.File("upper/upper.wav");
    layers.File("upper/free.wav");
    layers.Folder("work");
    std::string why;
    const auto overlay = ScopedMount::Make(
        "overlay", "overlay", layers / "merged",
        "lowerdir=" + layers / "lower" + ",upperdir=" + layers / "upper" + ",workdir=" + layers / "work", why);
    if (!overlay) GTEST_SKIP() << why;
    const std::string merged = layers / "merged";
    {
        FileHolder holder({merged + "/lower.wav", merged + "/upper.wav"}, FileHolder::Way::Mapped);
        EXPECT_THAT(CleanUp(merged, FindProjectFiles(merged)),
                    ElementsAre(merged + "/lower.wav", merged + "/upper.wav"));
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

} // namespace
