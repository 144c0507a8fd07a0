// The backup copy where Linux decides: links, pipes, holes, modes and other users.

#include "platform/FolderCopy.h"
#include "support/TempFolder.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using testing_support::TempFolder;

std::string Read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

struct stat Info(const std::string& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info;
}

TEST(FolderCopy, CopiesTheWholeTreeIntoAnExistingBackup) {
    TempFolder place;
    const std::string project = place.Folder("Proyecto");
    place.File("Proyecto/take1.wav", "new take");
    place.File("Proyecto/Sub/Deeper/take2.hdp", "peaks");
    place.Folder("Proyecto/Empty");
    place.Link("Proyecto/link.wav", "take1.wav");
    place.Link("Proyecto/outside", "/etc"); // copied as a link, never followed
    ::mkfifo((project + "/pipe").c_str(), 0644);
    const timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ::utimensat(AT_FDCWD, (project + "/take1.wav").c_str(), old, 0);

    const std::string backup = place.Folder("Proyecto_Back");
    place.File("Proyecto_Back/take1.wav", "old take, longer than the new one");
    place.File("Proyecto_Back/kept.txt", "kept");

    const platform::CopyOutcome outcome = platform::CopyFolder(project, backup);
    EXPECT_TRUE(outcome.complete) << outcome.failure;
    EXPECT_EQ(Read(backup + "/take1.wav"), "new take");
    EXPECT_EQ(Read(backup + "/kept.txt"), "kept");
    EXPECT_EQ(Read(backup + "/Sub/Deeper/take2.hdp"), "peaks");
    EXPECT_TRUE(std::filesystem::is_directory(backup + "/Empty"));
    EXPECT_TRUE(S_ISLNK(Info(backup + "/link.wav").st_mode));
    EXPECT_EQ(std::filesystem::read_symlink(backup + "/outside"), "/etc");
    EXPECT_FALSE(std::filesystem::exists(backup + "/pipe"));
    EXPECT_EQ(Info(backup + "/take1.wav").st_mtim.tv_sec, 1'000'000'000);
}

TEST(FolderCopy, CreatesTheBackupAndKeepsHoles) {
    TempFolder place;
    const std::string sparse = place.SparseFile("Proyecto/long.wav", 1ULL << 30);
    {
        std::fstream file(sparse, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(1 << 20);
        file << "data in the middle";
    }
    const platform::CopyOutcome outcome = platform::CopyFolder(place / "Proyecto", place / "Proyecto_Back");
    ASSERT_TRUE(outcome.complete) << outcome.failure;
    const struct stat copy = Info(place / "Proyecto_Back/long.wav");
    EXPECT_EQ(copy.st_size, 1LL << 30);
    EXPECT_LT(copy.st_blocks * 512, 16LL << 20); // the holes were not written out
    std::ifstream file(place / "Proyecto_Back/long.wav", std::ios::binary);
    file.seekg(1 << 20);
    std::string start(18, '\0');
    file.read(start.data(), 18);
    EXPECT_EQ(start, "data in the middle");
}

TEST(FolderCopy, UnreadableFileFailsTheCopyButNotTheOtherFiles) {
    TempFolder place;
    const std::string secret = place.File("Proyecto/secret.wav");
    place.File("Proyecto/open.wav", "open");
    ::chmod(secret.c_str(), 0);
    ::chown((place / "Proyecto").c_str(), 65534, 65534);
    ::chmod(place.Path().c_str(), 0777);

    const int failures = testing_support::RunUnprivileged([&] {
        const auto outcome = platform::CopyFolder(place / "Proyecto", place / "Proyecto_Back");
        return (outcome.complete ? 1 : 0) | (outcome.failure.find("secret.wav") != std::string::npos ? 0 : 2) |
               (Read(place / "Proyecto_Back/open.wav") == "open" ? 0 : 4);
    });
    EXPECT_EQ(failures, 0);
}

} // namespace
