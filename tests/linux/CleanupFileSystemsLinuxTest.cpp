// The cleanup on the file systems that recorders and Windows machines leave audio on, as Linux
// mounts them with FUSE programs: NTFS (ntfs-3g), exFAT (exfat-fuse) and FAT (fusefat). None of
// them renames without replacing, and exFAT and FAT have no hard links.

#include "platform/CleanupFolder.h"
#include "support/FileContents.h"
#include "support/FileHolder.h"
#include "support/Isolation.h"
#include "support/StoppedAtRename.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

using testing_support::Content;
using testing_support::Names;

using testing::ElementsAre;
using testing::IsEmpty;
using testing_support::FileHolder;
using testing_support::ScopedMount;
using testing_support::StoppedAtRename;
using testing_support::TempFolder;

struct FileSystemCase {
    const char* name;
    std::vector<std::string> format; // "IMAGE" stands for the image
    std::vector<std::string> mount;  // "IMAGE" and "TARGET" as ScopedMount::Fuse has them
    bool blockDevice;
};

void PrintTo(const FileSystemCase& row, std::ostream* out) { *out << row.name; }

int DeleteInChild(const std::string& volume, const std::string& take) {
    platform::CleanupFolder folder(volume);
    return static_cast<int>(folder.Delete(take));
}

// The row's file system on an image in `scratch`, mounted at `volume`; none, with the reason in
// `why`, where this machine cannot.
std::unique_ptr<ScopedMount> MountVolume(const FileSystemCase& row, const TempFolder& scratch,
                                         const std::string& volume, std::string& why) {
    if (!testing_support::UsePrivateMounts()) {
        why = "this machine refuses a mount namespace of the test's own";
        return nullptr;
    }
    const std::string image = scratch.SparseFile("disco.img", 48 * 1024 * 1024);
    std::vector<std::string> format;
    for (const std::string& word : row.format) format.push_back(word == "IMAGE" ? image : word);
    const int formatted = testing_support::RunProgram(format);
    if (formatted == -1 || formatted == 127) {
        why = row.format.front() + " is not installed (see scripts/install-deps)";
        return nullptr;
    }
    if (formatted != 0) {
        ADD_FAILURE() << row.format.front() << " failed";
        why = row.format.front() + " failed";
        return nullptr;
    }
    return ScopedMount::Fuse(row.mount, image, volume, row.blockDevice, why);
}

// The names in a folder of these file systems, less the saver's own file under way and what the
// file systems keep for themselves.
std::vector<std::string> OwnNames(const std::string& folder) {
    std::vector<std::string> names = Names(folder);
    std::erase_if(names, [](const std::string& name) {
        return name.ends_with(".tmp") || name.starts_with(".fuse_hidden") || name.starts_with("$");
    });
    return names;
}

// Each test of a file system on a small image of its own, mounted under the test's scratch folder.
class CleanupOnFuse : public testing::TestWithParam<FileSystemCase> {
protected:
    void SetUp() override {
        std::string why;
        mounted_ = MountVolume(GetParam(), scratch_, volume, why);
        if (!mounted_) GTEST_SKIP() << why;
    }

    TempFolder scratch_;
    const std::string volume = scratch_ / "volumen";

private:
    std::unique_ptr<ScopedMount> mounted_;
};

TEST_P(CleanupOnFuse, DeletesTheUnusedTakeOnlyAndPutsBackWhatItKeeps) {
    const std::string unused = volume + "/libre.wav", held = volume + "/usada.wav", swapped = volume + "/cambiada.wav",
                      newer = volume + "/nueva.wav", cut = volume + "/cortada.wav", saved = volume + "/guardada.wav";
    for (const std::string& path : {unused, held, swapped, newer, cut})
        std::ofstream(path) << path.substr(volume.size() + 1);
    {
        FileHolder holder({held}, FileHolder::Way::Reading);
        platform::CleanupFolder folder(volume);
        EXPECT_FALSE(folder.IsInUse(unused));
        EXPECT_EQ(folder.Delete(unused), platform::Removal::Deleted);
        EXPECT_TRUE(folder.IsInUse(held));
        EXPECT_EQ(folder.Delete(held), platform::Removal::InUse);
    }
    EXPECT_FALSE(std::filesystem::exists(unused));
    EXPECT_EQ(Content(held), "usada.wav");

    // Another file saved in the take's place after its test, right before it is moved aside: the
    // move takes the newer file, which is put back. Where the file system refuses a rename that
    // does not replace, the move is the cleanup's second rename.
    std::ofstream(volume + "/prueba") << "x";
    const bool refusesNoReplace = ::renameat2(AT_FDCWD, (volume + "/prueba").c_str(), AT_FDCWD,
                                              (volume + "/prueba2").c_str(), RENAME_NOREPLACE) != 0 &&
                                  errno == EINVAL;
    std::filesystem::remove(volume + "/prueba");
    std::filesystem::remove(volume + "/prueba2");
    {
        StoppedAtRename cleanup([&] { return DeleteInChild(volume, swapped); }, StoppedAtRename::When::BeforeRename,
                                refusesNoReplace ? 1 : 0);
        if (!cleanup.Held()) GTEST_SKIP() << cleanup.Why();
        std::filesystem::rename(newer, swapped);
        EXPECT_EQ(cleanup.Finish(), static_cast<int>(platform::Removal::InUse));
    }
    EXPECT_EQ(Content(swapped), "nueva.wav");

    // Killed between the move aside and the removal: the next search puts the take back.
    {
        StoppedAtRename cleanup([&] { return DeleteInChild(volume, cut); }, StoppedAtRename::When::AfterMove);
        if (!cleanup.Held()) GTEST_SKIP() << cleanup.Why();
        EXPECT_FALSE(std::filesystem::exists(cut));
        cleanup.Kill();
    }
    const platform::Leftovers leftovers = platform::PutBackLeftovers(volume, true);
    EXPECT_THAT(leftovers.restored, ElementsAre(cut));
    EXPECT_THAT(leftovers.stranded, IsEmpty());
    EXPECT_EQ(Content(cut), "cortada.wav");

    // A program that saves over its take again and again holds it all the time.
    {
        testing_support::RenamingSaver saver(saved);
        platform::CleanupFolder folder(volume);
        int losses = 0;
        for (int trial = 0; trial < 300; ++trial)
            if (folder.Delete(saved) == platform::Removal::Deleted) ++losses;
        EXPECT_EQ(losses, 0);
    }
    EXPECT_TRUE(std::filesystem::exists(saved));

    EXPECT_THAT(OwnNames(volume), ElementsAre("cambiada.wav", "cortada.wav", "guardada.wav", "usada.wav"));
}

// Between two files of a folder, the user moves the folder out of the project, on the same card,
// and puts a new one with a take of the same name in its place; where the file system has hard
// links, the new take also holds the private names that its deletion will try. The cleanup kept
// the old folder open from the first file: the new take goes or stays, the old one stays, and
// nothing is left under a private name beside it.
TEST_P(CleanupOnFuse, FolderSwappedBetweenTwoFilesKeepsItsTake) {
    const FileSystemCase& row = GetParam();
    const std::string project = volume + "/proyecto", kept = volume + "/guardado";
    std::filesystem::create_directories(project + "/Tomas");
    const std::string first = project + "/Tomas/t1.wav", take = project + "/Tomas/t2.wav";
    std::ofstream(first) << "t1";
    std::ofstream(take) << "guardada";
    platform::CleanupFolder folder(project);
    ASSERT_FALSE(folder.IsInUse(first));
    ASSERT_EQ(folder.Delete(first), platform::Removal::Deleted);

    std::filesystem::rename(project + "/Tomas", kept);
    if (Content(kept + "/t2.wav") != "guardada")
        GTEST_SKIP() << row.mount.front() << " loses the files of a folder that it moves";
    std::filesystem::create_directory(project + "/Tomas");
    std::ofstream(take) << "nueva";
    // The first removal was the first file's; the second file may take two tries.
    bool privateNamesTaken = true;
    for (int removal = 2; removal <= 3; ++removal) {
        const std::string hidden =
            project + "/Tomas/.t2.wav.barrelo-" + std::to_string(::getpid()) + "-" + std::to_string(removal);
        privateNamesTaken = privateNamesTaken && ::link(take.c_str(), hidden.c_str()) == 0;
    }
    ASSERT_FALSE(folder.IsInUse(take));
    const platform::Removal removal = folder.Delete(take);
    if (!privateNamesTaken) {
        EXPECT_EQ(removal, platform::Removal::Deleted);
    }
    EXPECT_EQ(Content(kept + "/t2.wav"), "guardada");
    EXPECT_THAT(OwnNames(kept), ElementsAre("t2.wav"));
}

INSTANTIATE_TEST_SUITE_P(
    FileSystems, CleanupOnFuse,
    testing::Values(
        FileSystemCase{"NTFS", {"mkfs.ntfs", "-q", "-F", "-f", "IMAGE"}, {"ntfs-3g", "IMAGE", "TARGET"}, false},
        FileSystemCase{"exFAT", {"mkfs.exfat", "IMAGE"}, {"mount.exfat-fuse", "IMAGE", "TARGET"}, true},
        FileSystemCase{"FAT", {"mkfs.vfat", "IMAGE"}, {"fusefat", "-o", "rw+", "IMAGE", "TARGET"}, false}),
    [](const testing::TestParamInfo<FileSystemCase>& info) { return std::string(info.param.name); });

} // namespace
