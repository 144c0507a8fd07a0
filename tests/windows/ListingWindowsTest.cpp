// The listing, drives and paths where Windows decides: the attribute bits, the system's own
// pattern rules, drive letters and their roots.

#include <windows.h>
// The system's headers name their A and W functions through macros that would rename the engine's
// methods of the same names.
#undef GetDriveType
#undef GetDiskFreeSpace

#include "platform/Clock.h"
#include "platform/FolderListing.h"
#include "platform/Paths.h"
#include "platform/windows/WideText.h"
#include "support/SearchRecorder.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using testing_support::SearchBench;
using testing_support::TempFolder;

// Checks the parts of the search engine and the platform layer that hand their decisions to
// Windows. It compares the attribute filter with bits set through SetFileAttributesW, and one
// search pattern with what FindFirstFileW and FindNextFileW list for the same folder. It also
// checks a listing's details against a file of known size and write time, then the drive list,
// drive texts, path roots and the tick clock. Each test builds its own TempFolder or SearchBench,
// so no state passes between tests. Sorted puts results in order so that comparisons do not depend
// on the order of the listing.
void SetAttributes(const std::string& path, DWORD attributes) {
    std::wstring wide;
    ASSERT_TRUE(platform::ToUtf16(path, wide));
    ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), attributes)) << path;
}

std::vector<std::string> Sorted(std::vector<std::string> paths) {
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST(ListingOnWindows, AttributeFilterSeesTheRealBits) {
    TempFolder project;
    SetAttributes(project.File("fixed.wav"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    SetAttributes(project.File("plain.wav"), FILE_ATTRIBUTE_ARCHIVE);
    SetAttributes(project.File("hidden.wav"), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);

    // Each case pairs the value given to SetAttributes with the names the search must report. By
    // these expectations, 1 picks the read-only file, 0 the file with only the archive bit, 2 the
    // hidden file, and -32 lets all three through.
    const struct {
        std::int32_t written;
        std::vector<std::string> found;
    } cases[] = {
        {1, {"fixed.wav"}},
        {0, {"plain.wav"}},
        {2, {"hidden.wav"}},
        {-32, {"fixed.wav", "hidden.wav", "plain.wav"}},
    };
    for (const auto& c : cases) {
        // A fresh bench for each case, so an attribute setting from one case cannot carry into the
        // next.
        SearchBench bench;
        bench.engine->SetAttributes(c.written);
        bench.engine->Find(project.Path(), "*.wav", "", 1);
        std::vector<std::string> expected;
        // Found reports full paths, so the expected names are joined to the project folder before
        // comparing.
        for (const std::string& name : c.found) expected.push_back(project / name);
        EXPECT_EQ(Sorted(bench.Found()), Sorted(expected)) << c.written;
    }
}

// The names that the system's own listing gives for a pattern, files only.
std::vector<std::string> SystemListing(const std::string& folder, const std::wstring& pattern) {
    std::wstring wide;
    platform::ToUtf16(folder, wide);
    std::vector<std::string> names;
    WIN32_FIND_DATAW data{};
    // The pattern is joined to the folder with a backslash and handed to the system unchanged, so
    // whatever the system's own wildcard rules do to these names becomes the expected answer.
    const HANDLE find = ::FindFirstFileW((wide + L"\\" + pattern).c_str(), &data);
    // No match, or a folder that cannot be listed, gives an empty list rather than a failure.
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        // Folders are skipped to match the engine's file-only results; the takes.wav folder in the
        // test depends on this.
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            names.push_back(folder + "\\" + platform::ToUtf8(data.cFileName));
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return names;
}

TEST(ListingOnWindows, OnePatternIsAppliedByTheSystemsListing) {
    TempFolder project;
    for (const char* name : {"take.wav", "B.WAV", "take.wave", "noext", "a.b.wav", "x.wav.bak", "tomá.wav"})
        project.File(name);
    // A folder whose name fits *.wav, so every pattern also checks that folders are not reported
    // as files.
    project.Folder("takes.wav");
    // Forms such as *. and *.*, an uppercase extension and a ? wildcard are compared with the
    // system's listing rather than with a hand-written answer.
    for (const std::wstring pattern : {L"*.wav", L"*.", L"*.*", L"t?ke.*", L"*.WAV*", L"tom*"}) {
        SearchBench bench;
        // Only the top folder, so one FindFirstFileW listing of that folder is a fair comparison.
        bench.engine->SetSearchSubDirs(false);
        bench.engine->Find(project.Path(), platform::ToUtf8(pattern), "", 1);
        const std::vector<std::string> expected = SystemListing(project.Path(), pattern);
        EXPECT_EQ(Sorted(bench.Found()), Sorted(expected)) << platform::ToUtf8(pattern);
    }
    // Whatever else the system's rules let through, the names that fit in every reading do.
    SearchBench bench;
    bench.engine->Find(project.Path(), "*.wav", "", 1);
    const std::vector<std::string> found = bench.Found();
    // Names that end in .wav under any reading: upper case, two dots, and a non-ASCII letter that
    // must also survive the UTF-8 and UTF-16 conversions.
    for (const char* name : {"take.wav", "B.WAV", "a.b.wav", "tomá.wav"})
        EXPECT_NE(std::find(found.begin(), found.end(), project / name), found.end()) << name;
}

TEST(ListingOnWindows, DetailsComeFromTheListing) {
    TempFolder project;
    // The content is 1234 bytes, so the listed size can be checked exactly.
    const std::string take = project.File("take.wav", std::string(1234, 'x'));
    // A write time on a whole hour, so equality with the listed time needs no tolerance.
    testing_support::SetFileTimes(take,
                                  std::chrono::sys_days(std::chrono::year(2010) / 4 / 4) + std::chrono::hours(16));
    platform::FolderListing listing(project.Path(), "*.wav");
    ASSERT_TRUE(listing.IsOpen());
    platform::ListedEntry entry;
    // Next fills the entry and returns false once the listing is used up, as the last Next call
    // checks.
    ASSERT_TRUE(listing.Next(entry));
    EXPECT_EQ(entry.name, "take.wav");
    EXPECT_EQ(entry.kind, platform::EntryKind::File);
    const auto details = listing.Details(entry);
    ASSERT_TRUE(details.has_value());
    EXPECT_EQ(details->size, 1234u);
    EXPECT_TRUE(details->attributes.Has(platform::FileAttributes::Archive));
    EXPECT_EQ(details->times.lastWrite,
              std::chrono::sys_days(std::chrono::year(2010) / 4 / 4) + std::chrono::hours(16));
    // The volume in the details must equal what VolumeOf reports for the same folder.
    EXPECT_EQ(details->volume, platform::VolumeOf(project.Path()));
    EXPECT_FALSE(listing.Next(entry));

    // DetailsOf reads a single path directly and must agree with what the listing gave for it.
    const auto same = platform::DetailsOf(take);
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(same->size, 1234u);
    EXPECT_EQ(same->times.lastWrite, details->times.lastWrite);
    // A folder that does not exist leaves the listing closed.
    EXPECT_FALSE(platform::FolderListing(project / "missing", "*").IsOpen());
}

TEST(DrivesOnWindows, DriveRootsAreLettersWithTheirSeparator) {
    SearchBench bench;
    const auto drives = bench.engine->ColDrives();
    std::vector<std::string> roots(drives->begin(), drives->end());
    ASSERT_FALSE(roots.empty());
    EXPECT_TRUE(std::is_sorted(roots.begin(), roots.end()));
    EXPECT_NE(std::find(roots.begin(), roots.end(), "C:\\"), roots.end());
    for (const std::string& root : roots) {
        // Each root is exactly an upper-case letter, a colon and a backslash, as in C:\.
        ASSERT_EQ(root.size(), 3u) << root;
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(root[0]))) << root;
        EXPECT_EQ(root.substr(1), ":\\");
    }
}

TEST(DrivesOnWindows, DriveTextsBecomeRootsByTheirRule) {
    SearchBench bench;
    const auto& engine = *bench.engine;
    // The type and the space append ":\" to anything that does not end with it.
    EXPECT_EQ(engine.GetDriveType("C"), "DRIVE_FIXED");
    EXPECT_EQ(engine.GetDriveType("C:\\"), "DRIVE_FIXED");
    EXPECT_EQ(engine.GetDriveType("C:"), "DRIVE_NO_ROOT_DIR"); // asks for C::\ .
    // Readiness and the volume's data complete a letter; other texts go as they are.
    for (const char* text : {"C", "C:", "C:\\"}) EXPECT_TRUE(engine.DriveIsReady(text)) << text;
    EXPECT_FALSE(engine.DriveIsReady("C:\\windows"));

    // serial and again start with different values, so a call that wrote nothing would fail the
    // equality below.
    std::int32_t serial = 0, again = 1;
    std::string label, fileSystem;
    engine.GetDriveInfo("C", &serial, &label, &fileSystem);
    engine.GetDriveInfo("C:", &again);
    EXPECT_EQ(serial, again);
    // The signed serial, read as unsigned, must equal the serial that VolumeOf reports for the
    // same root.
    EXPECT_EQ(static_cast<std::uint32_t>(serial), platform::VolumeOf("C:\\").value_or(0));
    EXPECT_FALSE(fileSystem.empty());
    // The file-system name must hold no NUL character, so its length is the length of its text.
    EXPECT_EQ(fileSystem.find('\0'), std::string::npos);

    ByteAmount free, total;
    engine.GetDiskFreeSpace("C", &free, &total);
    EXPECT_GT(total, ByteAmount());
    EXPECT_LE(free, total);
    // none starts at one byte, so the zero expected below proves the call wrote it.
    ByteAmount none = ByteAmount::FromBytes(1);
    engine.GetDiskFreeSpace("C:", &none); // C::\ names nothing
    EXPECT_EQ(none, ByteAmount());
}

TEST(PathsOnWindows, RootsOfDrivesSharesAndRelativePaths) {
    SearchBench bench;
    const struct {
        std::string path, root;
    } cases[] = {
        {"C:\\Audio\\take01.wav", "C:\\"},
        {"d:\\", "d:\\"},
        {"C:take01.wav", "C:"},
        {"\\\\servidor\\sonido\\take01.wav", "\\\\servidor\\sonido"},
        {"\\Audio\\take01.wav", "\\"},
        {"Audio\\take01.wav", ""},
        {"", ""},
    };
    // A rooted drive path keeps its separator and a drive-relative path gives just C:. A share
    // path gives the server and share with no trailing separator, a rooted path gives one
    // backslash, and relative or empty paths give an empty root.
    for (const auto& c : cases) EXPECT_EQ(bench.engine->GetDriveFromPath(c.path), c.root) << c.path;
    // FileExist is false for a drive root but true for a folder with a trailing separator.
    // IsDirectory also accepts forward slashes.
    EXPECT_FALSE(bench.engine->FileExist("C:\\"));
    EXPECT_TRUE(bench.engine->FileExist("C:\\windows\\"));
    EXPECT_TRUE(bench.engine->IsDirectory("C:/windows"));
}

TEST(ClockOnWindows, TicksAndTheTimeOfDay) {
    // The platform tick is read between two system reads, so it must fall between them unless the
    // count wraps during the three calls.
    const DWORD before = ::GetTickCount();
    const std::uint32_t tick = platform::TickCount();
    const DWORD after = ::GetTickCount();
    EXPECT_LE(before, tick);
    EXPECT_LE(tick, after);
    const std::string time = platform::TimeOfDayText();
    EXPECT_NE(time.find(':'), std::string::npos) << time;
}

} // namespace
