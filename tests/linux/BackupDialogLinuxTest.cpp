// The backup dialog over Linux's own ways: hard links in an old backup, a project deeper than
// the descriptors that a process may hold, and the user's home, which is never cleaned.

#include "app/BackupTexts.h"
#include "support/BackupDialogFixture.h"
#include "support/FileContents.h"
#include "support/DeepFolder.h"
#include "support/HomeFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

using testing_support::BackupDialog;
using testing_support::HomeFolder;

// The user's home holds the desktop's and the programs' own files: neither answer copies or
// deletes anything there, and the dialog says why.
TEST_F(BackupDialog, UsersHomeIsNeitherCopiedNorCleaned) {
    const HomeFolder home(project);
    Search();
    for (const char* answer : {"cmdOpcion(0)", "cmdOpcion(1)"}) {
        CopyBack* dialog = PressDelete();
        ASSERT_NE(dialog, nullptr);
        Answer(dialog, answer);
        EXPECT_EQ(Text(dialog, "Label1(1)"), backup_texts::FolderRefused(platform::FolderLimit::SystemFolder))
            << answer;
        EXPECT_TRUE(Form(dialog).Seen("Label1(1)")) << answer;
        Form(dialog).ClickCloseBox();
        windows.RunDeferred();
    }
    EXPECT_FALSE(platform::PathExists(project + "_Back"));
    for (const char* kept : {"Proyecto/a.wav", "Proyecto/Sub/b.wav", "Proyecto/Sub/b.hdp"})
        EXPECT_TRUE(Exists(kept)) << kept;
}

TEST_F(BackupDialog, HardLinkInAnOldBackupFailsTheBackupAndDeletesNothing) {
    const std::string take = place.File("Proyecto/Sub/take.wav", "the only recording");
    place.Folder("Proyecto_Back/Sub");
    ASSERT_EQ(::link(take.c_str(), (place / "Proyecto_Back/Sub/take.wav").c_str()), 0);
    Search();
    CopyBack* dialog = PressDelete();
    Answer(dialog, "cmdOpcion(0)");
    // The other files were copied, and taken away again: the backup holds what it held before.
    EXPECT_EQ(Text(dialog, "Label1(1)"),
              "No se ha podido crear la Carpeta de seguridad: Proyecto_Back/Sub/take.wav: es el "
              "mismo archivo que el del proyecto (un enlace duro), no una copia.");
    EXPECT_THAT(testing_support::Names(place / "Proyecto_Back"), testing::ElementsAre("Sub"));
    EXPECT_THAT(testing_support::Names(place / "Proyecto_Back/Sub"), testing::ElementsAre("take.wav"));
    EXPECT_EQ(Text(dialog, "LabelFin"), "No se ha borrado ningún archivo.");
    std::ifstream file(take);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "the only recording");
    for (const char* kept : {"Proyecto/a.wav", "Proyecto/Sub/b.wav", "Proyecto/notes.txt"})
        EXPECT_TRUE(Exists(kept)) << kept;
}

TEST_F(BackupDialog, DeepProjectIsBackedUpWithFewDescriptorsLeft) {
    constexpr int kDepth = 2000;
    const std::string deepest = testing_support::MakeDeepFolder(project, kDepth);
    std::ofstream(deepest + "/take.wav") << "deep";
    Search();
    CopyBack* dialog = PressDelete();
    // Only a few descriptors more than the program holds already; one per level would need 2,000.
    int open = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++open;
    rlimit limits{};
    ::getrlimit(RLIMIT_NOFILE, &limits);
    const rlimit few{static_cast<rlim_t>(open + 32), limits.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
    Answer(dialog, "cmdOpcion(0)");
    ::setrlimit(RLIMIT_NOFILE, &limits);

    EXPECT_EQ(Text(dialog, "Label1(1)"), backup_texts::BackupMade(project + "_Back"));
    const std::string backedUp = project + "_Back" + deepest.substr(project.size()) + "/take.wav";
    EXPECT_TRUE(platform::PathExists(backedUp));
    EXPECT_FALSE(platform::PathExists(deepest + "/take.wav"));
    testing_support::RemoveDeepFolder(project, kDepth);
    testing_support::RemoveDeepFolder(project + "_Back", kDepth);
}

} // namespace
