// The backup copy where Windows decides: attributes, the three times, replacing read-only files,
// and a file that another program holds without letting it be read.

#include "platform/FolderCopy.h"
#include "platform/windows/Handle.h"
#include "platform/windows/WideText.h"
#include "support/CopyFailureText.h"
#include "support/FileHolder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using testing_support::Text;

using testing_support::FileHolder;
using testing_support::TempFolder;

std::wstring Wide(const std::string& path) {
    std::wstring wide;
    platform::ToUtf16(path, wide);
    return wide;
}

std::string Read(const std::string& path) {
    std::ifstream file(std::filesystem::path(Wide(path)), std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

WIN32_FILE_ATTRIBUTE_DATA Information(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ::GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data);
    return data;
}

// Every name in the tree, so that nothing left behind by the copy goes unseen.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Wide(folder)))
        names.push_back(platform::ToUtf8(entry.path().filename().wstring()));
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FolderCopyOnWindows, CopiesTheTreeWithTimesAndAttributesReplacingReadOnlyFiles) {
    TempFolder place;
    const std::string project = place.Folder("Proyecto");
    const std::string take = place.File("Proyecto/take1.wav", "new take");
    place.File("Proyecto/Sub/Deeper/take2.hdp", "peaks");
    place.Folder("Proyecto/Empty");
    const std::string fixed = place.File("Proyecto/fixed.cue", "cue sheet");
    const auto old = std::chrono::sys_days(std::chrono::year(2001) / 9 / 1) + std::chrono::hours(10);
    testing_support::SetFileTimes(take, old);
    ::SetFileAttributesW(Wide(fixed).c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);

    const std::string backup = place.Folder("Proyecto_Back");
    place.File("Proyecto_Back/take1.wav", "old take, longer than the new one");
    const std::string oldFixed = place.File("Proyecto_Back/fixed.cue", "old cue");
    ::SetFileAttributesW(Wide(oldFixed).c_str(), FILE_ATTRIBUTE_READONLY);
    place.File("Proyecto_Back/kept.txt", "kept");

    const platform::CopyOutcome outcome = platform::CopyFolder(project, backup);
    EXPECT_TRUE(outcome.complete) << outcome.failure;
    EXPECT_EQ(Read(backup + "\\take1.wav"), "new take");
    EXPECT_EQ(Read(backup + "\\fixed.cue"), "cue sheet");
    EXPECT_EQ(Read(backup + "\\kept.txt"), "kept");
    EXPECT_EQ(Read(backup + "\\Sub\\Deeper\\take2.hdp"), "peaks");
    EXPECT_TRUE(std::filesystem::is_directory(Wide(backup + "\\Empty")));

    const auto source = Information(take), copy = Information(backup + "\\take1.wav");
    EXPECT_EQ(::CompareFileTime(&source.ftLastWriteTime, &copy.ftLastWriteTime), 0);
    EXPECT_EQ(::CompareFileTime(&source.ftCreationTime, &copy.ftCreationTime), 0);
    EXPECT_NE(Information(backup + "\\fixed.cue").dwFileAttributes & FILE_ATTRIBUTE_READONLY, 0u);
    // No temporary file is left beside the copies.
    EXPECT_EQ(Names(backup),
              (std::vector<std::string>{"Deeper", "Empty", "Sub", "fixed.cue", "kept.txt", "take1.wav", "take2.hdp"}));

    // A second backup into the same folder replaces the read-only copy it made itself.
    ::SetFileAttributesW(Wide(fixed).c_str(), FILE_ATTRIBUTE_ARCHIVE);
    { std::ofstream(std::filesystem::path(Wide(fixed)), std::ios::binary) << "new cue"; }
    const platform::CopyOutcome again = platform::CopyFolder(project, backup);
    EXPECT_TRUE(again.complete) << again.failure;
    EXPECT_EQ(Read(backup + "\\fixed.cue"), "new cue");
}

// The copy goes on past the file, and then takes away what it wrote under new names.
TEST(FolderCopyOnWindows, AFileHeldWithoutReadSharingFailsTheCopyWhichTakesAwayOnlyWhatItWrote) {
    TempFolder place;
    const std::string secret = place.File("Proyecto/secret.wav", "new secret");
    place.File("Proyecto/open.wav", "open");
    place.File("Proyecto_Back/secret.wav", "the copy made before");
    FileHolder holder({secret}, FileHolder::Way::Writing, FileHolder::Sharing::None);

    const auto outcome = platform::CopyFolder(place / "Proyecto", place / "Proyecto_Back");
    EXPECT_FALSE(outcome.complete);
    EXPECT_NE(Text(outcome.failure).find("secret.wav"), std::string::npos) << outcome.failure;
    EXPECT_NE(Text(outcome.failure).find("otro programa lo tiene abierto"), std::string::npos) << outcome.failure;
    EXPECT_EQ(outcome.leftInBackup, 0u);
    // The copy that could not be made left the one before it whole.
    EXPECT_EQ(Read(place / "Proyecto_Back/secret.wav"), "the copy made before");
    EXPECT_EQ(Names(place / "Proyecto_Back"), (std::vector<std::string>{"secret.wav"}));
}

// A file of `size` bytes that are all written out.
std::string WrittenFile(const TempFolder& place, const std::string& relative, std::size_t size) {
    const std::string path = place.File(relative, "");
    std::ofstream file(std::filesystem::path(Wide(path)), std::ios::binary);
    const std::string block(1 << 20, 'a');
    for (std::size_t written = 0; written < size; written += block.size())
        file.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - written)));
    return path;
}

bool MakeHardLink(const std::string& link, const std::string& existing) {
    return ::CreateHardLinkW(Wide(link).c_str(), Wide(existing).c_str(), nullptr) != 0;
}

DWORD LinkCount(const std::string& path) {
    const platform::Handle file(::CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!file.Valid() || !::GetFileInformationByHandle(file.Get(), &information)) return 0;
    return information.nNumberOfLinks;
}

TEST(FolderCopyOnWindows, OldBackupFileIsReplacedNeverWrittenInto) {
    TempFolder place;
    place.File("Proyecto/take.wav", "new take");
    const std::string backup = place.Folder("Proyecto_Back");
    const std::string old = place.File("Proyecto_Back/take.wav", "old take, longer than the new one");
    // Another backup shares the old file by a hard link.
    const std::string shared = place / "Older_Back_take.wav";
    ASSERT_TRUE(MakeHardLink(shared, old));

    const platform::CopyOutcome outcome = platform::CopyFolder(place / "Proyecto", backup);
    ASSERT_TRUE(outcome.complete) << outcome.failure;
    EXPECT_EQ(Read(backup + "\\take.wav"), "new take");
    EXPECT_EQ(Read(shared), "old take, longer than the new one");
    EXPECT_EQ(Names(backup), std::vector<std::string>{"take.wav"});
}

TEST(FolderCopyOnWindows, BackupFileThatIsTheProjectFileFailsTheCopyAndKeepsTheTake) {
    TempFolder place;
    const std::string take = place.File("Proyecto/Sesion/take.wav", "the only recording");
    place.File("Proyecto/other.wav", "other");
    place.Folder("Proyecto_Back/Sesion");
    ASSERT_TRUE(MakeHardLink(place / "Proyecto_Back/Sesion/take.wav", take));

    const platform::CopyOutcome outcome = platform::CopyFolder(place / "Proyecto", place / "Proyecto_Back");
    EXPECT_FALSE(outcome.complete);
    EXPECT_EQ(Text(outcome.failure), place / "Proyecto_Back/Sesion/take.wav" +
                                         ": es el mismo archivo que el del proyecto (un enlace duro), no una copia");
    EXPECT_EQ(Read(take), "the only recording");
    EXPECT_EQ(LinkCount(take), 2u); // the backup's name was left as it was
    // other.wav was copied, and taken away again.
    EXPECT_EQ(Names(place / "Proyecto_Back"), (std::vector<std::string>{"Sesion", "take.wav"}));
}

TEST(FolderCopyOnWindows, NewBackupFoldersGetTheirFilesUnderTheirOwnNames) {
    TempFolder place;
    place.File("Proyecto/take.wav", "take");
    place.File("Proyecto/Sub/take2.wav", "take 2");
    std::vector<std::vector<std::string>> seen;
    // After the first file, every name in the backup is a name of the project.
    const auto outcome =
        platform::CopyFolder(place / "Proyecto", place / "Proyecto_Back", [&](const platform::CopyProgress& now) {
            if (now.filesDone > 0) seen.push_back(Names(place / "Proyecto_Back"));
        });
    ASSERT_TRUE(outcome.complete) << outcome.failure;
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& names : seen)
        for (const std::string& name : names) EXPECT_FALSE(name.starts_with(".barrelo-")) << name;
    EXPECT_EQ(Names(place / "Proyecto_Back"), (std::vector<std::string>{"Sub", "take.wav", "take2.wav"}));
}

// Whether the system's file copy calls its progress routine at all: Windows does at the start of
// each file and after each piece of it, wine never does.
bool SystemCopyTellsItsProgress(const TempFolder& place) {
    const std::string from = place.File("probe.bin", "x");
    int calls = 0;
    const auto count = [](LARGE_INTEGER, LARGE_INTEGER, LARGE_INTEGER, LARGE_INTEGER, DWORD, DWORD, HANDLE, HANDLE,
                          LPVOID counter) -> DWORD {
        ++*static_cast<int*>(counter);
        return PROGRESS_CONTINUE;
    };
    const bool copied =
        ::CopyFileExW(Wide(from).c_str(), Wide(place / "probe-copy.bin").c_str(), count, &calls, nullptr, 0) != 0;
    ::DeleteFileW(Wide(from).c_str());
    ::DeleteFileW(Wide(place / "probe-copy.bin").c_str());
    return copied && calls > 0;
}

// The room is weighed by the files' lengths: sparse takes, each longer than half the room free,
// need three times their length where the old backup's takes have a second name, and so free
// nothing when replaced; without it, no more than one take's length. Each copy is stopped at its
// first report, before its first file.
TEST(FolderCopyOnWindows, ReplacedFileWithAnotherNameFreesNoRoom) {
    TempFolder place;
    ULARGE_INTEGER available{};
    ASSERT_TRUE(::GetDiskFreeSpaceExW(Wide(place.Path()).c_str(), &available, nullptr, nullptr));
    const std::uint64_t length = available.QuadPart / 5 * 3;
    place.Folder("Kept");
    for (const char* take : {"a.wav", "b.wav", "c.wav"}) {
        place.SparseFile(std::string("Proyecto/") + take, length);
        place.SparseFile(std::string("Proyecto_Back/") + take, length);
        ASSERT_TRUE(::CreateHardLinkW(Wide(place / (std::string("Kept/") + take)).c_str(),
                                      Wide(place / (std::string("Proyecto_Back/") + take)).c_str(), nullptr));
    }
    auto copy = [&] {
        std::stop_source stop;
        return platform::CopyFolder(
            place / "Proyecto", place / "Proyecto_Back", [&](const platform::CopyProgress&) { stop.request_stop(); },
            stop.get_token());
    };
    const auto linked = copy();
    EXPECT_FALSE(linked.complete);
    ASSERT_TRUE(linked.shortOfRoom) << linked.failure;
    EXPECT_GE(linked.shortOfRoom->needed, 3 * length);
    std::filesystem::remove_all(Wide(place / "Kept"));
    const auto alone = copy();
    EXPECT_FALSE(alone.shortOfRoom) << alone.failure;
    EXPECT_TRUE(alone.stopped);
}

TEST(FolderCopyOnWindows, LongFileReportsItsProgressAsItGoes) {
    TempFolder place;
    if (!SystemCopyTellsItsProgress(place)) GTEST_SKIP() << "this system's CopyFileExW calls no progress routine";
    constexpr std::uint64_t kLong = 100 << 20;
    WrittenFile(place, "Proyecto/long.wav", kLong);
    int inside = 0;
    std::uint64_t last = 0;
    const auto outcome =
        platform::CopyFolder(place / "Proyecto", place / "Proyecto_Back", [&](const platform::CopyProgress& now) {
            if (now.bytesDone > 0 && now.bytesDone < kLong) ++inside;
            EXPECT_GE(now.bytesDone, last);
            last = now.bytesDone;
        });
    ASSERT_TRUE(outcome.complete) << outcome.failure;
    EXPECT_GE(inside, 2);
    EXPECT_EQ(last, kLong);
}

TEST(FolderCopyOnWindows, TreeDeeperThanMaxPathIsCopied) {
    TempFolder place;
    std::string relative = "Proyecto";
    for (int level = 0; level < 40; ++level) relative += "/Carpeta de tomas " + std::to_string(level);
    place.File(relative + "/take.wav", "deep");
    ASSERT_GT((place / relative).size(), 3u * MAX_PATH);

    const auto outcome = platform::CopyFolder(place / "Proyecto", place / "Proyecto_Back");
    ASSERT_TRUE(outcome.complete) << outcome.failure;
    const std::string copy = place / ("Proyecto_Back" + relative.substr(std::string("Proyecto").size()) + "/take.wav");
    const auto wide = platform::LongPath(copy);
    ASSERT_TRUE(wide);
    std::ifstream file(std::filesystem::path(*wide), std::ios::binary);
    std::string content;
    std::getline(file, content);
    EXPECT_EQ(content, "deep");
}

} // namespace
