// The real barrelo.exe, driven as a user would through its windows, on a project folder whose
// takes another program holds open.

#include "app/MainWindowLayout.h"
#include "app/BackupDialogLayout.h"
#include "app/BackupTexts.h"
#include "support/FileHolder.h"
#include "support/TempFolder.h"
#include "support/windows/ProgramRun.h"
#include "support/windows/WindowDriver.h"

#include "platform/windows/WideText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

using namespace testing_support;
using platform::CheckValue;

constexpr const char* kChooserTitle = "Seleccionar carpeta o una unidad";
constexpr const char* kNoFolderWarning = "Selecciona la Unidad y Carpeta del Proyecto";

// What a file of the project is to the cleanup.
enum class Role {
    Held,     // another program holds it open: it stays and is listed
    ReadOnly, // cannot be opened for writing: it stays and is listed
    Unused,   // found and deleted
    NotFound, // not among the searched patterns: never touched
};

struct ProjectFile {
    const char* path; // inside the project folder
    Role role;
};

// A project as an audio program leaves it: takes with their companions, in subfolders too, one
// extra format ticked (FLAC) and one not (MP3), and files of other kinds.
constexpr ProjectFile kProject[] = {
    {"Toma 01.wav", Role::Held},
    {"Toma 01.h2", Role::Unused},
    {"Toma 01.hdp", Role::Unused},
    {"Toma 01.cue", Role::Unused},
    {"Toma 02.wav", Role::Unused},
    {"Toma 02.hdp", Role::ReadOnly},
    {"Canción 05.wav", Role::Held},
    {"Audio/Toma 03.wav", Role::Held},
    {"Audio/Toma 03.hdp", Role::Unused},
    {"Audio/Bajo.flac", Role::Held},
    {"Audio/Bajo.hfp", Role::Unused},
    {"Audio/Bajo.hf2", Role::Unused},
    {"Audio/Voz.mp3", Role::NotFound},
    {"Audio/Voz.hmp", Role::NotFound},
    {"Audio/Viejas/Toma 00.wav", Role::Unused},
    {"Audio/Viejas/Toma 00.cue", Role::Unused},
    {"Proyecto.vip", Role::NotFound},
    {"Notas.txt", Role::NotFound},
};

using Tree = std::map<std::string, std::string>; // path inside the folder, with "/", to content

std::filesystem::path WidePath(const std::string& path) {
    std::wstring wide;
    platform::ToUtf16(path, wide);
    return std::filesystem::path(wide);
}

// Every file under `folder` with its bytes.
Tree FilesUnder(const std::string& folder) {
    Tree tree;
    const std::filesystem::path root = WidePath(folder);
    if (!std::filesystem::is_directory(root)) return tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        std::string relative = platform::ToUtf8(entry.path().lexically_relative(root).wstring());
        std::replace(relative.begin(), relative.end(), '\\', '/');
        tree[relative] = bytes.str();
    }
    return tree;
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (::GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) == 0)
            GTEST_SKIP() << "wine needs an X display for the windows: scripts/test starts one (BARRELO_WINE_DISPLAY)";
        std::vector<std::string> held;
        for (const ProjectFile& file : kProject) {
            // Each file's bytes are its own, so that a backup that swapped two would show.
            const std::string bytes = std::string("datos de ") + file.path + '\0' + '\xff';
            const std::string path = place_.File(std::string("Proyecto/") + file.path, bytes);
            if (file.role == Role::Held) held.push_back(path);
            if (file.role == Role::ReadOnly) ::SetFileAttributesW(WidePath(path).c_str(), FILE_ATTRIBUTE_READONLY);
        }
        original_ = FilesUnder(project_);
        holder_ = std::make_unique<FileHolder>(held, FileHolder::Way::Reading);
    }

    // Starts barrelo.exe and waits for its main window.
    void Start() {
        barrelo_ = std::make_unique<ProgramRun>(BARRELO_PROGRAM);
        ASSERT_TRUE(WaitUntil([&] {
            return (main_ = WindowOf(barrelo_->Id(), app::MainWindowDesign().caption)) != nullptr;
        })) << "the main window did not appear";
    }

    HWND MainControl(std::string_view name) const { return DesignedControl(main_, app::MainWindowDesign(), name); }
    HWND DialogControl(std::string_view name) const {
        return DesignedControl(dialog_, app::BackupDialogDesign(), name);
    }

    HWND WaitForStandardDialog(HWND other = nullptr) const {
        HWND dialog = nullptr;
        WaitUntil([&] { return (dialog = StandardDialogOf(barrelo_->Id())) != nullptr && dialog != other; });
        return dialog != other ? dialog : nullptr;
    }

    // Ticks FLAC, chooses the project folder and waits for the end of the search.
    void Search() {
        const HWND flac = MainControl("chkTipos(0)");
        Click(flac);
        ASSERT_TRUE(WaitUntil([&] { return CheckOf(flac) == CheckValue::Checked; }));

        Click(MainControl("cmdBrowserFolder"));
        const HWND chooser = WaitForStandardDialog();
        ASSERT_NE(chooser, nullptr) << "the folder chooser did not appear";
        EXPECT_TRUE(DialogSays(chooser, kChooserTitle));
        ChooseFolder(chooser, barrelo_->Process(), project_);

        const std::string found = std::to_string(FoundFiles().size()) + " archivos encontrados";
        const HWND frame = MainControl("Frame1(1)");
        ASSERT_TRUE(WaitUntil([&] { return TextOf(frame) == found; }))
            << TextOf(frame) << " in " << TextOf(MainControl("txtPath"));
        EXPECT_EQ(TextOf(MainControl("txtPath")), project_);
        EXPECT_FALSE(Enabled(MainControl("cmdStop")));
        const std::vector<std::string> listed = Listed("lstResult");
        EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), FoundFiles());
    }

    // Presses the delete button and waits for the backup dialog's question.
    void OpenBackupDialog() {
        Click(MainControl("cmdBorrado"));
        ASSERT_TRUE(WaitUntil([&] {
            return (dialog_ = WindowOf(barrelo_->Id(), app::BackupDialogDesign().caption)) != nullptr;
        })) << "the backup dialog did not appear";
        EXPECT_EQ(TextOf(DialogControl("Label1(0)")), backup_texts::Question());
    }

    std::vector<std::string> Listed(std::string_view listBox) const { return ItemsOf(MainControl(listBox)); }

    // The full paths that the search finds, and those of them that stay.
    std::set<std::string> FoundFiles() const { return PathsOf({Role::Held, Role::ReadOnly, Role::Unused}); }
    std::set<std::string> KeptFiles() const { return PathsOf({Role::Held, Role::ReadOnly}); }
    std::set<std::string> PathsOf(std::set<Role> roles) const {
        std::set<std::string> paths;
        for (const ProjectFile& file : kProject)
            if (roles.contains(file.role)) paths.insert(project_ + "\\" + NativePath(file.path));
        return paths;
    }
    // The files of the project as they were, less those the cleanup deletes.
    Tree TreeAfterCleanup() const {
        Tree tree = original_;
        for (const ProjectFile& file : kProject)
            if (file.role == Role::Unused) tree.erase(file.path);
        return tree;
    }

    // Closes the main window, then the dialog: the program ends with its last window.
    void CloseBoth(bool dialogHasSalir) {
        Click(MainControl("cmdSalir"));
        ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(main_); })) << "the main window stayed";
        EXPECT_FALSE(barrelo_->WaitForExit(std::chrono::milliseconds(0))) << "the dialog went with the main window";
        if (dialogHasSalir)
            Click(DialogControl("cmdSalir"));
        else
            PressCloseBox(dialog_);
        const auto code = barrelo_->WaitForExit();
        ASSERT_TRUE(code) << "barrelo.exe did not end with its last window";
        EXPECT_EQ(*code, 0u);
    }

    TempFolder place_;
    const std::string project_ = place_ / "Proyecto";
    const std::string backup_ = project_ + "_Back";
    Tree original_;
    std::unique_ptr<FileHolder> holder_;
    std::unique_ptr<ProgramRun> barrelo_; // ended by the test, or at its end if it failed
    HWND main_ = nullptr;
    HWND dialog_ = nullptr;
};

TEST_F(EndToEnd, NoDeletesEveryFileThatNoProgramHolds) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // A cancelled chooser leaves the path empty, and the search warns instead of starting.
    Click(MainControl("cmdBrowserFolder"));
    const HWND chooser = WaitForStandardDialog();
    ASSERT_NE(chooser, nullptr) << "the folder chooser did not appear";
    AnswerDialog(chooser, true);
    const HWND warning = WaitForStandardDialog(chooser);
    ASSERT_NE(warning, nullptr) << "no warning for the empty path";
    EXPECT_TRUE(DialogSays(warning, kNoFolderWarning));
    EXPECT_TRUE(DialogSays(warning, "Barrelo"));
    AnswerDialog(warning);
    ASSERT_TRUE(WaitUntil([&] { return StandardDialogOf(barrelo_->Id()) == nullptr; }));
    EXPECT_EQ(TextOf(MainControl("txtPath")), "");

    ASSERT_NO_FATAL_FAILURE(Search());
    ASSERT_NO_FATAL_FAILURE(OpenBackupDialog());
    Click(DialogControl("cmdOpcion(1)"));

    // The files that stay are listed in the order of the search's list.
    std::vector<std::string> expected;
    for (const std::string& path : Listed("lstResult"))
        if (KeptFiles().contains(path)) expected.push_back(path);
    EXPECT_TRUE(WaitUntil([&] { return Listed("lstResto") == expected; }))
        << ::testing::PrintToString(Listed("lstResto"));
    EXPECT_EQ(FilesUnder(project_), TreeAfterCleanup());
    EXPECT_FALSE(std::filesystem::exists(WidePath(backup_)));
    // "NO" leaves the question without a button; the search's list still shows every file found.
    EXPECT_FALSE(Seen(DialogControl("FrameA")));
    EXPECT_TRUE(Seen(DialogControl("Label1(0)")));
    EXPECT_EQ(Listed("lstResult").size(), FoundFiles().size());

    ASSERT_NO_FATAL_FAILURE(CloseBoth(false));
}

TEST_F(EndToEnd, SiBacksUpEveryFileThenDeletesTheUnusedOnes) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Search());
    ASSERT_NO_FATAL_FAILURE(OpenBackupDialog());
    Click(DialogControl("cmdOpcion(0)"));

    const HWND labelFin = DialogControl("LabelFin");
    ASSERT_TRUE(WaitUntil([&] {
        return TextOf(labelFin).starts_with("Se han eliminado todos los archivos inutiles.");
    })) << TextOf(labelFin);
    EXPECT_EQ(TextOf(DialogControl("Label1(1)")), backup_texts::BackupMade(backup_));
    EXPECT_TRUE(Seen(DialogControl("Label1(1)")));
    EXPECT_EQ(TextOf(DialogControl("LabelTime(0)")).rfind("Inicio : ", 0), 0u);
    EXPECT_EQ(TextOf(DialogControl("LabelTime(1)")).rfind("Final :  ", 0), 0u);
    EXPECT_EQ(TextOf(DialogControl("LabelTotal")).rfind("Tiempo total: ", 0), 0u);

    EXPECT_EQ(FilesUnder(backup_), original_) << "the backup lacks a file or holds other bytes";
    EXPECT_EQ(FilesUnder(project_), TreeAfterCleanup());
    const std::vector<std::string> remaining = Listed("lstResto");
    EXPECT_EQ(std::set<std::string>(remaining.begin(), remaining.end()), KeptFiles());

    ASSERT_NO_FATAL_FAILURE(CloseBoth(true));
}

TEST_F(EndToEnd, SiDeletesNothingWhenTheBackupCannotBeMade) {
    // A file where the backup folder would go: the copy cannot make its folder.
    place_.File("Proyecto_Back", "no es una carpeta");
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Search());
    ASSERT_NO_FATAL_FAILURE(OpenBackupDialog());
    Click(DialogControl("cmdOpcion(0)"));

    const HWND labelFin = DialogControl("LabelFin");
    ASSERT_TRUE(WaitUntil([&] { return TextOf(labelFin) == backup_texts::NothingDeleted(); })) << TextOf(labelFin);
    const std::string failure = TextOf(DialogControl("Label1(1)"));
    EXPECT_EQ(failure.rfind("No se ha podido crear la Carpeta de seguridad: Proyecto_Back: ", 0), 0u) << failure;
    EXPECT_TRUE(Seen(DialogControl("cmdSalir")));
    // The dialog itself says what went wrong: no message box waits for an answer.
    EXPECT_EQ(StandardDialogOf(barrelo_->Id()), nullptr);

    EXPECT_EQ(FilesUnder(project_), original_) << "a file was deleted without its backup";
    EXPECT_TRUE(Listed("lstResto").empty());
    std::ifstream blocker(WidePath(backup_), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(blocker), {}), "no es una carpeta");

    ASSERT_NO_FATAL_FAILURE(CloseBoth(true));
}

} // namespace
