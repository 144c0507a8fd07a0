// The backup copy where Windows decides: attributes, the three times, replacing read-only files,
// and a file that another program holds without letting it be read.

#include "platform/FolderCopy.h"
#include "platform/windows/WideText.h"
#include "support/FileHolder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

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
    EXPECT_EQ(Names(backup), (std::vector<std::string>{"Deeper", "Empty", "Sub", "fixed.cue", "kept.txt", "take1.wav", "take2.hdp"}));

    // A second backup into the same folder replaces the read-only copy it made itself.
    ::SetFileAttributesW(Wide(fixed).c_str(), FILE_ATTRIBUTE_ARCHIVE);
    {
        std::ofstream(std::filesystem::path(Wide(fixed)), std::ios::binary) << "new cue";
    }
    const platform::CopyOutcome again = platform::CopyFolder(project, backup);
    EXPECT_TRUE(again.complete) << again.failure;
    EXPECT_EQ(Read(backup + "\\fixed.cue"), "new cue");
}

TEST(FolderCopyOnWindows, AFileHeldWithoutReadSharingFailsTheCopyButNotTheOthers) {
    TempFolder place;
    const std::string secret = place.File("Proyecto/secret.wav", "new secret");
    place.File("Proyecto/open.wav", "open");
    place.File("Proyecto_Back/secret.wav", "the copy made before");
    FileHolder holder({secret}, FileHolder::Way::Writing, FileHolder::Sharing::None);

    const auto outcome = platform::CopyFolder(place / "Proyecto", place / "Proyecto_Back");
    EXPECT_FALSE(outcome.complete);
    EXPECT_NE(outcome.failure.find("secret.wav"), std::string::npos) << outcome.failure;
    EXPECT_NE(outcome.failure.find("otro programa lo tiene abierto"), std::string::npos) << outcome.failure;
    EXPECT_EQ(Read(place / "Proyecto_Back/open.wav"), "open");
    // The copy that could not be made left the one before it whole.
    EXPECT_EQ(Read(place / "Proyecto_Back/secret.wav"), "the copy made before");
    EXPECT_EQ(Names(place / "Proyecto_Back"), (std::vector<std::string>{"open.wav", "secret.wav"}));
}

} // namespace
