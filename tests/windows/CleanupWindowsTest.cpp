// The cleanup where Windows decides: sharing modes, attributes, folder identity, long paths and
// names that are not valid UTF-16, with a second program holding the files.

#include "cleanup/ProjectCleanup.h"
#include "platform/CleanupFolder.h"
#include "platform/FileUse.h"
#include "platform/windows/WideText.h"
#include "support/CleanupRun.h"
#include "support/FileHolder.h"
#include "support/SearchRecorder.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <cctype>
#include <cstdlib>

namespace {

using testing::ElementsAre;
using testing_support::CleanUp;
using testing_support::FileHolder;
using testing_support::FindProjectFiles;
using testing_support::TempFolder;

bool Exists(const std::string& path) { return platform::PathExists(path); }

// Whether the system tells the resolved path of an open file at `path`.
bool FinalPathResolves(const std::string& path) {
    const auto wide = platform::LongPath(path);
    const HANDLE file =
        ::CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    std::wstring resolved(32768, L'\0');
    const bool told = ::GetFinalPathNameByHandleW(file, resolved.data(), static_cast<DWORD>(resolved.size()), 0) != 0;
    ::CloseHandle(file);
    return told;
}

TEST(CleanupOnWindows, SharingModesDecideTheTestAndTheDeletion) {
    using Way = FileHolder::Way;
    using Sharing = FileHolder::Sharing;
    const struct {
        Way way;
        Sharing sharing;
        bool inUse;   // the in-use test cannot open it for writing
        bool deleted; // the guarded deletion removes it
    } cases[] = {
        {Way::Reading, Sharing::None, true, false},
        {Way::Reading, Sharing::Read, true, false},
        // Writable while held, but held without delete sharing: the system refuses the deletion.
        {Way::Reading, Sharing::ReadWrite, false, false},
        {Way::Reading, Sharing::ReadWriteDelete, false, true},
        {Way::Writing, Sharing::Read, true, false},
        {Way::Writing, Sharing::ReadWrite, false, false},
        // A mapped view keeps the file in use for the system's deletion, not for the test.
        {Way::Mapped, Sharing::ReadWriteDelete, false, false},
        {Way::NoAccess, Sharing::ReadWriteDelete, false, true},
    };
    for (const auto& c : cases) {
        TempFolder project;
        const std::string held = project.File("held.wav", "take");
        const std::string free = project.File("free.wav", "take");
        {
            FileHolder holder({held}, c.way, c.sharing);
            platform::CleanupFolder folder(project.Path());
            EXPECT_EQ(platform::IsFileInUse(held), c.inUse) << int(c.way) << " " << int(c.sharing);
            EXPECT_EQ(folder.IsInUse(held), c.inUse) << int(c.way) << " " << int(c.sharing);
            EXPECT_FALSE(folder.IsInUse(free));
            EXPECT_EQ(folder.Delete(held) == platform::Removal::Deleted, c.deleted)
                << int(c.way) << " " << int(c.sharing);
            EXPECT_EQ(folder.Delete(free), platform::Removal::Deleted);
            EXPECT_FALSE(Exists(free));
        }
        // Once the holder has let go, what was deleted is gone and the rest is whole.
        EXPECT_EQ(Exists(held), !c.deleted) << int(c.way) << " " << int(c.sharing);
    }
}

TEST(CleanupOnWindows, FilesHeldWithoutDeleteSharingStayListed) {
    TempFolder project;
    const std::string shared = project.File("shared.wav");
    const std::string free = project.File("free.wav");
    FileHolder holder({shared}, FileHolder::Way::Reading, FileHolder::Sharing::ReadWrite);
    EXPECT_THAT(CleanUp(project.Path(), {shared, free}), ElementsAre(shared));
    EXPECT_TRUE(Exists(shared));
    EXPECT_FALSE(Exists(free));
}

TEST(CleanupOnWindows, HiddenAndSystemCompanionsAreNotCompanions) {
    TempFolder project;
    const std::string wav = project.File("take1.wav");
    const std::string h2 = project.File("take1.h2");
    const std::string hdp = project.File("take1.hdp");
    const std::string cue = project.File("take1.cue");
    std::wstring wide;
    ASSERT_TRUE(platform::ToUtf16(h2, wide));
    ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(platform::ToUtf16(hdp, wide));
    ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_SYSTEM));
    FileHolder holder({wav}, FileHolder::Way::Reading);

    // The system's file search without attributes passes them over, so they are neither deleted
    // nor listed as companions.
    EXPECT_THAT(CleanUp(project.Path(), {wav}, {.deleteCompanions = true}), ElementsAre(cue, wav));
    EXPECT_TRUE(Exists(h2));
    EXPECT_TRUE(Exists(hdp));
    EXPECT_FALSE(Exists(cue));
}

TEST(CleanupOnWindows, AnotherFolderInTheSearchedFoldersPlaceIsLeftAlone) {
    TempFolder place;
    const std::string project = place.Folder("Proyecto");
    const std::string take = place.File("Proyecto/take.wav");
    const auto searched = platform::IdentityOf(project);
    ASSERT_TRUE(searched.has_value());
    EXPECT_EQ(platform::IdentityOf(project), searched);
    EXPECT_EQ(platform::IdentityOf(take), std::nullopt); // not a folder

    std::wstring from, to;
    ASSERT_TRUE(platform::ToUtf16(project, from) && platform::ToUtf16(place / "Proyecto.old", to));
    ASSERT_TRUE(::MoveFileExW(from.c_str(), to.c_str(), 0));
    place.File("Proyecto/take.wav");
    ASSERT_NE(platform::IdentityOf(project), searched);

    platform::CleanupFolder impostor(project);
    impostor.RequireIdentity(*searched);
    EXPECT_TRUE(impostor.IsInUse(take));
    EXPECT_EQ(impostor.Delete(take), platform::Removal::Unjudgeable);
    EXPECT_EQ(impostor.Limit(), platform::FolderLimit::Replaced);
    EXPECT_TRUE(Exists(take));

    platform::CleanupFolder original(place / "Proyecto.old");
    original.RequireIdentity(*searched);
    EXPECT_EQ(original.Delete(place / "Proyecto.old/take.wav"), platform::Removal::Deleted);
    EXPECT_FALSE(Exists(place / "Proyecto.old/take.wav"));
}

TEST(CleanupOnWindows, PathsBeyondMaxPathAreSearchedAndCleaned) {
    TempFolder project;
    std::string relative;
    for (int level = 0; level < 4; ++level) relative += std::string(90, static_cast<char>('a' + level)) + "/";
    const std::string deep = project.File(relative + "take.wav");
    const std::string held = project.File(relative + "held.wav");
    ASSERT_GT(deep.size(), static_cast<std::size_t>(MAX_PATH));
    FileHolder holder({held}, FileHolder::Way::Reading);

    const std::vector<std::string> found = FindProjectFiles(project.Path());
    ASSERT_THAT(found, testing::UnorderedElementsAre(deep, held));
    const std::vector<std::string> remaining = CleanUp(project.Path(), found);
    EXPECT_TRUE(Exists(held));
    if (FinalPathResolves(deep)) {
        EXPECT_THAT(remaining, ElementsAre(held));
        EXPECT_FALSE(Exists(deep));
    } else {
        // Where the system cannot say where such a file lies (wine, beyond MAX_PATH), it is kept.
        EXPECT_THAT(remaining, testing::UnorderedElementsAre(deep, held));
        EXPECT_TRUE(Exists(deep));
    }
}

TEST(CleanupOnWindows, NamesThatAreNotValidUtf16AreFoundAndCleaned) {
    TempFolder project;
    std::wstring folder;
    ASSERT_TRUE(platform::ToUtf16(project.Path(), folder));
    // A lone surrogate: allowed in a name, yet in no code page and not valid Unicode.
    const std::wstring name = folder + L"\\toma" + wchar_t(0xD800) + L".wav";
    const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    // NTFS takes any sequence of 16-bit units; wine's files live on a Linux file system that cannot.
    if (file == INVALID_HANDLE_VALUE)
        GTEST_SKIP() << "this file system takes no such name (error " << ::GetLastError() << ")";
    ::CloseHandle(file);

    const std::vector<std::string> found = FindProjectFiles(project.Path());
    ASSERT_EQ(found.size(), 1u);
    std::wstring back;
    ASSERT_TRUE(platform::ToUtf16(found.front(), back));
    EXPECT_EQ(back, name);
    EXPECT_TRUE(CleanUp(project.Path(), found).empty());
    EXPECT_EQ(::GetFileAttributesW(name.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(CleanupOnWindows, FolderLinksAreNotFollowed) {
    TempFolder project, library;
    const std::string libraryTake = library.File("b.wav");
    project.File("Sub/b.wav");
    const std::vector<std::string> found = FindProjectFiles(project.Path());
    std::wstring sub, old;
    ASSERT_TRUE(platform::ToUtf16(project / "Sub", sub) && platform::ToUtf16(project / "Sub.old", old));
    ASSERT_TRUE(::MoveFileExW(sub.c_str(), old.c_str(), 0));
    try {
        project.Link("Sub", library.Path());
    } catch (const std::exception& error) {
        GTEST_SKIP() << error.what();
    }
    EXPECT_THAT(CleanUp(project.Path(), found), ElementsAre(project / "Sub/b.wav"));
    EXPECT_TRUE(Exists(libraryTake));
    EXPECT_TRUE(FindProjectFiles(project.Path()).empty()); // the walk does not enter it either
}

} // namespace

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The system's folders, its drive's root, the folder of the homes and the user's own home are
// never cleaned, however their paths are written; the folders inside the home are.
TEST(CleanupOnWindows, SystemFoldersAndTheHomesAreRefused) {
    const std::string windows = Environment("SystemRoot");
    const std::string profile = Environment("USERPROFILE");
    ASSERT_FALSE(windows.empty());
    ASSERT_FALSE(profile.empty());
    const std::string drive = windows.substr(0, 3);
    std::string lower = windows;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::vector<std::string> refused = {
        drive,
        drive.substr(0, 2) + "\\.",
        windows,
        lower,
        windows + "\\System32",
        windows + "\\..\\" + windows.substr(3),
        Environment("ProgramFiles"),
        Environment("ProgramFiles") + "\\Common Files",
        Environment("ProgramData"),
        profile,
        profile + "\\",
        profile.substr(0, profile.rfind('\\')), // the folder of the homes
    };
    for (const std::string& folder : refused)
        EXPECT_EQ(platform::CleanupLimitOf(folder), platform::FolderLimit::SystemFolder) << folder;

    TempFolder project;
    EXPECT_EQ(platform::CleanupLimitOf(project.Path()), platform::FolderLimit::None) << project.Path();

    platform::CleanupFolder folder(windows);
    EXPECT_EQ(folder.Limit(), platform::FolderLimit::SystemFolder);
    EXPECT_TRUE(folder.IsInUse(windows + "\\win.ini"));
    EXPECT_EQ(folder.Delete(windows + "\\barrelo-never-there.cue"), platform::Removal::Unjudgeable);
}
