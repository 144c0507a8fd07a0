// The main window's behaviour, driven as the user would through a recording fake of its controls.

#include "app/ProgramLifetime.h"
#include "app/frmMain.h"
#include "app/CopyBack.h"
#include "platform/FileUse.h"
#include "support/FakeWindowSystem.h"
#include "support/FileHolder.h"
#include "support/RecordingUserInterface.h"
#include "support/TempFolder.h"

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using platform::CheckValue;
using platform::MousePointer;
using testing::ElementsAre;
using testing::UnorderedElementsAre;
using testing_support::FakeWindow;
using testing_support::FakeWindowSystem;
using testing_support::TempFolder;

// The fixture's project holds six files. Only a.wav, a.hdp and Sub/b.wav fit the default patterns;
// notes.txt never fits, and b.flac and b.mp3 fit only when their format boxes are ticked.
class MainWindow : public ::testing::Test {
protected:
    MainWindow() {
        project.File("a.wav");
        project.File("a.hdp");
        project.File("notes.txt");
        project.File("Sub/b.wav");
        project.File("Sub/b.flac");
        project.File("Sub/b.mp3");
    }

    // Looks up the fake behind the window's form so that controls can be reached by their design
    // names.
    FakeWindow& Form() { return FakeWindowSystem::Of(window->Form()); }
    testing_support::FakeCheckBox& Box(const std::string& name) { return Form().CheckBox(name); }
    // Click returns false when the control refuses the click, and the message names the control so
    // the failing step can be seen.
    void Click(const std::string& name) { EXPECT_TRUE(Form().Button(name).Click()) << name << " cannot be clicked"; }
    void Tick(const std::string& name) { EXPECT_TRUE(Box(name).Click()) << name << " cannot be clicked"; }

    // Chooses `folder` in the folder chooser, which starts the search.
    void ChooseFolder(const std::string& folder) {
        // The answer is set before the click because the chooser reads it while the click runs. An
        // empty answer plays a cancelled chooser.
        ui.chosenFolder = folder;
        Click("cmdBrowserFolder");
    }

    std::vector<std::string>& Listed(const std::string& name) { return Form().ListBox(name).entries; }
    // The caption of this frame carries the count of files found.
    std::string FoundCaption() { return Form().Frame("Frame1(1)").Caption(); }

    // The members are built in declaration order: the project, ui and windows exist before
    // lifetime and services refer to them, and the window is built last.
    TempFolder project;
    testing_support::RecordingUserInterface ui;
    FakeWindowSystem windows;
    app::ProgramLifetime lifetime{windows};
    app::WindowServices services{windows, ui, nullptr, lifetime};
    int backupDialogsOpened = 0;
    // The backup-dialog callback only counts openings, so the delete button can be tested without
    // a real dialog.
    std::shared_ptr<frmMain> window = frmMain::Create(services, [this](frmMain&) { ++backupDialogsOpened; });
};

TEST_F(MainWindow, LoadsWithTheDesignsStartingState) {
    EXPECT_EQ(Box("chkSearchSubDir").Value(), CheckValue::Checked);
    EXPECT_TRUE(window->Engine()->SearchSubDirs());
    for (const char* box : {"chkAsociados", "CheckRutaResult", "CheckRutaResto", "chkTipos(0)", "chkTipos(1)",
                            "chkTipos(2)", "chkTipos(3)"})
        EXPECT_EQ(Box(box).Value(), CheckValue::Unchecked) << box;
    // Stop cannot be used before any search has started.
    EXPECT_FALSE(Form().Usable("cmdStop"));
    EXPECT_TRUE(Form().TextBox("txtPath").Text().empty());
    EXPECT_TRUE(Listed("lstResult").empty());
    EXPECT_TRUE(Listed("lstResto").empty());
    // Before any search the caption is the plain title, ending in ". ".
    EXPECT_EQ(FoundCaption(), "Archivos del proyecto. ");
    EXPECT_TRUE(window->SinArchivos());
    EXPECT_FALSE(window->BorrarAsociados());
    EXPECT_FALSE(Form().Shown()); // until the start-up shows it
    window->Show();
    EXPECT_TRUE(Form().Shown());
}

// Each ticked box appends its group of three patterns, in index order, after the four base ones:
// box 0 adds flac, box 1 aif, box 2 mp3 and box 3 ogg. For example, ticking boxes 0 and 2 gives
// the base four, then the flac group, then the mp3 group.
TEST_F(MainWindow, PatternListFollowsTheTickedFormatBoxesInIndexOrder) {
    const struct {
        std::vector<CheckValue> values; // chkTipos(0) to (3)
        std::string patterns;
    } cases[] = {
        {{}, "*.wav;*.h2;*.hdp;*.cue"},
        {{CheckValue::Checked, {}, CheckValue::Checked, {}},
         "*.wav;*.h2;*.hdp;*.cue;*.flac;*.hf2;*.hfp;*.mp3;*.hm2;*.hmp"},
        {{CheckValue::Checked, CheckValue::Checked, CheckValue::Checked, CheckValue::Checked},
         "*.wav;*.h2;*.hdp;*.cue;*.flac;*.hf2;*.hfp;*.aif;*.ha2;*.hap;*.mp3;*.hm2;*.hmp;*.ogg;*.hg2;*.hgp"},
        {{CheckValue::Grayed, {}, {}, {}}, "*.wav;*.h2;*.hdp;*.cue"}, // a grayed box adds nothing
    };
    for (const auto& c : cases) {
        // Boxes past the end of the case's values are set to Unchecked, so no tick carries over
        // from the case before.
        for (int i = 0; i < 4; ++i)
            Box("chkTipos(" + std::to_string(i) + ")")
                .SetValue(i < static_cast<int>(c.values.size()) ? c.values[i] : CheckValue::Unchecked);
        // The pattern list is read after a full search, so each case runs one search.
        ChooseFolder(project.Path());
        EXPECT_EQ(window->Patron(), c.patterns);
    }
    EXPECT_EQ(ui.chooserCalls.back().second, "Seleccionar carpeta o una unidad");
    // Opened at the folder in the path box: none the first time, the last one chosen after.
    EXPECT_EQ(ui.chooserStarts.front(), "");
    EXPECT_EQ(ui.chooserStarts.back(), project.Path());
    // The chooser is opened over this window's own handle.
    EXPECT_EQ(ui.chooserCalls.back().first, window->Handle());
    EXPECT_EQ(window->Handle(), Form().Handle());
}

TEST_F(MainWindow, SearchListsTheProjectFilesWithTheirCount) {
    ChooseFolder(project.Path());
    EXPECT_EQ(Form().TextBox("txtPath").Text(), project.Path());
    // The order of the walk is not asserted. notes.txt, b.flac and b.mp3 stay out under the
    // default patterns.
    EXPECT_THAT(Listed("lstResult"), UnorderedElementsAre(project / "a.wav", project / "a.hdp", project / "Sub/b.wav"));
    EXPECT_EQ(FoundCaption(), "3 archivos encontrados");
    EXPECT_FALSE(window->SinArchivos());
    EXPECT_FALSE(Form().Button("cmdStop").Enabled());
    // Once a search has run, the name-only choices are fixed and their boxes are disabled.
    EXPECT_FALSE(Box("CheckRutaResult").Enabled());
    EXPECT_FALSE(Box("CheckRutaResto").Enabled());
    // The form shows the hourglass, then the default pointer, and the pointer is set on the form
    // alone.
    EXPECT_THAT(Form().pointers, ElementsAre(MousePointer::Hourglass, MousePointer::Default));
    EXPECT_TRUE(ui.pointers.empty()); // the pointer of this window, not of the whole application
}

TEST_F(MainWindow, RunningCountAndStopButtonDuringTheSearch) {
    std::vector<std::string> captions;
    std::vector<bool> stopUsable;
    std::vector<std::vector<MousePointer>> pointers;
    // onPump runs each time the search yields, so these vectors sample the window in the middle of
    // the search.
    ui.onPump = [&] {
        captions.push_back(FoundCaption());
        stopUsable.push_back(Form().Usable("cmdStop"));
        pointers.push_back(Form().pointers);
    };
    ChooseFolder(project.Path());
    // The running caption has its own wording. After the top folder, which holds a.wav and a.hdp,
    // it reads 2.
    EXPECT_THAT(captions, testing::Contains("2 Archivos de Proyecto encontrados"));
    EXPECT_THAT(stopUsable, testing::Each(true));
    // During the search the default pointer has not yet been restored.
    EXPECT_THAT(pointers, testing::Each(ElementsAre(MousePointer::Hourglass)));
    // The search never touches the list of files left over.
    EXPECT_TRUE(Listed("lstResto").empty());
}

// The subfolder box starts ticked, so a click clears it, and only the two top-level files are
// found.
TEST_F(MainWindow, SubfolderOptionAndCompanionOptionFollowTheirBoxes) {
    Tick("chkSearchSubDir");
    EXPECT_FALSE(window->Engine()->SearchSubDirs());
    ChooseFolder(project.Path());
    EXPECT_THAT(Listed("lstResult"), UnorderedElementsAre(project / "a.wav", project / "a.hdp"));

    // A grayed box counts as on for both options; only Unchecked turns them off.
    Box("chkSearchSubDir").SetValue(CheckValue::Grayed);
    EXPECT_TRUE(window->Engine()->SearchSubDirs());
    Tick("chkAsociados");
    EXPECT_TRUE(window->BorrarAsociados());
    Box("chkAsociados").SetValue(CheckValue::Grayed);
    EXPECT_TRUE(window->BorrarAsociados());
    // A click on a grayed box ticks it, and the next click clears it.
    Tick("chkAsociados"); // a click ticks a grayed box
    EXPECT_EQ(Box("chkAsociados").Value(), CheckValue::Checked);
    Tick("chkAsociados");
    EXPECT_FALSE(window->BorrarAsociados());
}

TEST_F(MainWindow, EmptyPathWarnsAndStartsNoSearch) {
    // A path is typed first to show that a cancelled chooser clears the box rather than keeping
    // it.
    ASSERT_TRUE(Form().TextBox("txtPath").Type("/somewhere"));
    const std::vector<std::string> old = {"old"};
    Form().ListBox("lstResult").Add(old);
    Form().ListBox("lstResto").Add(old);
    ChooseFolder(""); // cancelled

    EXPECT_TRUE(Form().TextBox("txtPath").Text().empty());
    EXPECT_TRUE(Listed("lstResult").empty());
    EXPECT_TRUE(Listed("lstResto").empty());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Selecciona la Unidad y Carpeta del Proyecto");
    EXPECT_EQ(ui.messages[0].icon, platform::MessageIcon::Warning);
    EXPECT_EQ(ui.messages[0].title, std::nullopt); // the application's title
    // No pointer change and no pump prove that no search ran.
    EXPECT_TRUE(Form().pointers.empty());
    EXPECT_TRUE(ui.pointers.empty());
    EXPECT_TRUE(Form().Usable("CheckRutaResult"));
    EXPECT_TRUE(Form().Usable("CheckRutaResto"));
    EXPECT_FALSE(Form().Usable("cmdStop"));
    EXPECT_EQ(FoundCaption(), "Archivos del proyecto. ");
    EXPECT_EQ(ui.pumps, 0);
}

// When the chooser fails, unlike when it is cancelled, the typed path is kept and searched, and
// all 3 files are found.
TEST_F(MainWindow, FailingFolderChooserKeepsThePathAndSearchesIt) {
    ASSERT_TRUE(Form().TextBox("txtPath").Type(project.Path()));
    ui.chooserFails = true;
    Click("cmdBrowserFolder");
    EXPECT_EQ(FoundCaption(), "3 archivos encontrados");
    EXPECT_EQ(Form().TextBox("txtPath").Text(), project.Path());
}

TEST_F(MainWindow, SearchThatFindsNothingKeepsTheFlag) {
    TempFolder empty;
    ChooseFolder(empty.Path());
    EXPECT_EQ(FoundCaption(), "0 archivos encontrados");
    EXPECT_TRUE(Listed("lstResult").empty());
    // With nothing found, the no-files flag stays set.
    EXPECT_TRUE(window->SinArchivos());

    ChooseFolder(project.Path());
    ChooseFolder(empty.Path());
    // The flag is not set again by a later empty search; only the reset sets it.
    EXPECT_FALSE(window->SinArchivos()); // an earlier search found files
}

TEST_F(MainWindow, NameOnlyChoiceIsMadeBeforeTheFirstSearch) {
    // The name-only choice must be made before the search, because afterwards its boxes refuse
    // clicks.
    Tick("CheckRutaResult");
    ChooseFolder(project.Path());
    EXPECT_THAT(Listed("lstResult"), UnorderedElementsAre("a.wav", "a.hdp", "b.wav"));
    EXPECT_FALSE(Box("CheckRutaResult").Click()); // can no longer be changed
    EXPECT_FALSE(Box("CheckRutaResto").Click());
    EXPECT_EQ(Box("CheckRutaResult").Value(), CheckValue::Checked);
    // NombreArchivo gives the last component of the path.
    EXPECT_EQ(window->NombreArchivo(project / "Sub/b.wav"), "b.wav");
}

TEST_F(MainWindow, StopListsExactlyWhatWasFoundBeforeIt) {
    // Two more files make five in all, so fewer than five listed shows that the walk ended early.
    project.File("Sub/Deeper/c.wav");
    project.File("Other/d.wav");
    bool stopped = false;
    ui.onPump = [&] {
        // The stopped flag makes the stop button be clicked only once, after the first file is
        // counted.
        if (!stopped && window->Engine()->FilesCount() >= 1) {
            stopped = true;
            Click("cmdStop");
        }
    };
    ChooseFolder(project.Path());
    const auto found = window->Engine()->ColFiles();
    std::vector<std::string> expected(found->begin(), found->end());
    ASSERT_TRUE(stopped);
    EXPECT_LT(expected.size(), 5u);
    // The list matches the engine's collection entry by entry and in order.
    EXPECT_EQ(Listed("lstResult"), expected);
    EXPECT_EQ(FoundCaption(), std::to_string(expected.size()) + " archivos encontrados");
    // Once the search has ended, stop cannot be used again.
    EXPECT_FALSE(Form().Usable("cmdStop"));
}

TEST_F(MainWindow, ResetClearsTheChoicesAndLeavesTheRest) {
    Tick("CheckRutaResult");
    Tick("chkAsociados");
    Tick("chkTipos(1)");
    ChooseFolder(project.Path());
    // The subfolder box is cleared after the search to show that the reset ticks it again.
    Tick("chkSearchSubDir");
    const std::vector<std::string> kept = {"kept"};
    Form().ListBox("lstResto").Add(kept);
    // The collection is kept here so that it can be compared after the reset.
    const auto results = window->Engine()->ColFiles();

    Click("cmdNuevaBusqueda");
    EXPECT_TRUE(Form().TextBox("txtPath").Text().empty());
    EXPECT_EQ(Box("chkSearchSubDir").Value(), CheckValue::Checked);
    EXPECT_TRUE(window->Engine()->SearchSubDirs());
    EXPECT_EQ(Box("chkAsociados").Value(), CheckValue::Unchecked);
    EXPECT_FALSE(window->BorrarAsociados());
    EXPECT_EQ(Box("chkTipos(1)").Value(), CheckValue::Unchecked);
    EXPECT_EQ(Box("CheckRutaResult").Value(), CheckValue::Unchecked);
    EXPECT_TRUE(Listed("lstResult").empty());
    EXPECT_TRUE(Listed("lstResto").empty());
    EXPECT_TRUE(window->SinArchivos());
    // Left alone:
    EXPECT_FALSE(Box("CheckRutaResult").Enabled());
    EXPECT_FALSE(Box("CheckRutaResto").Enabled());
    EXPECT_FALSE(Form().Button("cmdStop").Enabled());
    EXPECT_EQ(FoundCaption(), "3 archivos encontrados");
    EXPECT_THAT(Form().pointers, ElementsAre(MousePointer::Hourglass, MousePointer::Default));
    // The reset leaves the engine's results and count as the search left them: 3 files.
    EXPECT_EQ(window->Engine()->ColFiles(), results);
    EXPECT_EQ(window->Engine()->FilesCount(), 3);
}

// The delete button opens the backup dialog only after a finished search has found files. Before
// any search, during one and after a reset it does nothing and shows no message.
TEST_F(MainWindow, DeleteButtonOpensTheBackupDialogOnlyAfterFilesWereFound) {
    Click("cmdBorrado");
    EXPECT_EQ(backupDialogsOpened, 0);

    // Clicks made while the search is running must be ignored.
    ui.onPump = [&] { Click("cmdBorrado"); }; // during the search: its list is still partial
    ChooseFolder(project.Path());
    EXPECT_EQ(backupDialogsOpened, 0);
    // The pump callback is cleared so that the later clicks happen outside a search.
    ui.onPump = nullptr;

    Click("cmdBorrado");
    EXPECT_EQ(backupDialogsOpened, 1);

    Click("cmdNuevaBusqueda");
    Click("cmdBorrado");
    EXPECT_EQ(backupDialogsOpened, 1);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(MainWindow, EveryEndOfSearchAppendsTheWholeList) {
    ChooseFolder(project.Path());
    window->EndSearch(); // as the engine raises it once more after a failure while reporting a file
    const auto& listed = Listed("lstResult");
    // Two ends of search append the 3 files twice, giving 6, and the two halves are equal.
    ASSERT_EQ(listed.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(listed.begin(), listed.begin() + 3),
              std::vector<std::string>(listed.begin() + 3, listed.end()));
}

TEST_F(MainWindow, ClosingDuringASearchEndsItAndReleasesTheEngine) {
    project.File("Other/d.wav");
    ui.onPump = [&] {
        // The close happens only while the form is shown, so after the first close the callback
        // stops closing.
        if (Form().Shown() && window->Engine()->FilesCount() >= 1) Form().ClickCloseBox();
    };
    window->Show();
    ChooseFolder(project.Path());
    // After a close, the engine is released and no search is left running.
    EXPECT_EQ(window->Engine(), nullptr);
    EXPECT_FALSE(window->Searching());
    EXPECT_FALSE(Form().Shown());
}

TEST_F(MainWindow, SalirClosesTheWindowAndReleasesTheEngine) {
    window->Show();
    ChooseFolder(project.Path());
    Click("cmdSalir");
    EXPECT_FALSE(Form().Shown());
    EXPECT_EQ(window->Engine(), nullptr);
    EXPECT_TRUE(ui.messages.empty()); // no confirmation
}

} // namespace

namespace {

// The windows as the program keeps them: on the heap, destroyed once closed, so that a use after
// their destruction is a fault that the sanitizer build reports.
class MainWindowLifetime : public ::testing::Test {
protected:
    // These are the same members as MainWindow, in the same order, for the same reason.
    TempFolder project;
    testing_support::RecordingUserInterface ui;
    FakeWindowSystem windows;
    app::ProgramLifetime lifetime{windows};
    app::WindowServices services{windows, ui, nullptr, lifetime};

    // The main window as the start-up opens it, with the backup dialog behind its delete button.
    std::weak_ptr<frmMain> OpenMainWindow() {
        // The delete button here opens the real backup dialog. lifetime.Keep holds the window, and
        // only a weak_ptr goes back to the test, so the test never keeps the window alive.
        std::shared_ptr<frmMain> window = frmMain::Create(services, [](frmMain& main) { CopyBack::Open(main); });
        lifetime.Keep(window);
        window->Show();
        return window;
    }
};

// Two windows stay open, and the program ends only when the last of them is gone.
TEST_F(MainWindowLifetime, ProgramEndsWhenNoWindowIsLeft) {
    project.File("a.wav");
    const std::weak_ptr<frmMain> main = OpenMainWindow();
    FakeWindow& form = FakeWindowSystem::Of(main.lock()->Form());
    ui.chosenFolder = project.Path();
    ASSERT_TRUE(form.Button("cmdBrowserFolder").Click());
    ASSERT_TRUE(form.Button("cmdBorrado").Click());
    FakeWindow* dialog = windows.Find("CopyBack");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(lifetime.WindowsLeft(), 2u);

    ASSERT_TRUE(form.Button("cmdSalir").Click());
    // The window is destroyed in the deferred step that follows its handler, never inside the
    // handler.
    EXPECT_FALSE(main.expired()); // not from inside its own handler
    windows.RunDeferred();
    EXPECT_TRUE(main.expired());
    EXPECT_TRUE(dialog->Shown()); // closing the main window does not close the dialog
    EXPECT_EQ(windows.programEnded, 0);

    // This button closes the dialog; a.wav still existing shows that it deleted nothing.
    ASSERT_TRUE(dialog->Button("cmdOpcion(2)").Click());
    windows.RunDeferred();
    EXPECT_EQ(windows.Find("CopyBack"), nullptr);
    EXPECT_EQ(lifetime.WindowsLeft(), 0u);
    EXPECT_EQ(windows.programEnded, 1);
    EXPECT_TRUE(platform::PathExists(project / "a.wav"));
}

// Another program can close the window while the folder chooser that it opened is still open.
TEST_F(MainWindowLifetime, ClosedWhileTheFolderChooserIsOpenItSearchesNothingAndGoesAfterTheClick) {
    project.File("a.wav");
    const std::weak_ptr<frmMain> window = OpenMainWindow();
    FakeWindow& form = FakeWindowSystem::Of(window.lock()->Form());
    ui.chosenFolder = project.Path();
    // onChoose closes the form while the chooser is still open, before the chosen folder comes
    // back.
    ui.onChoose = [&] { form.ClickCloseBox(); };
    form.Button("cmdBrowserFolder").Click();

    EXPECT_FALSE(form.Shown());
    // The list is empty and the caption unchanged, so the returned folder was never searched.
    EXPECT_TRUE(form.ListBox("lstResult").entries.empty());
    EXPECT_EQ(form.Frame("Frame1(1)").Caption(), "Archivos del proyecto. ");
    EXPECT_FALSE(window.expired()); // not from inside its own handler
    windows.RunDeferred();
    EXPECT_TRUE(window.expired());
    EXPECT_EQ(windows.programEnded, 1);
}

TEST_F(MainWindowLifetime, ClosingDuringASearchStopsItAndDestroysTheWindowAfterIt) {
    const struct {
        const char* how;
        std::function<void(FakeWindow&)> close;
    } cases[] = {
        {"close box", [](FakeWindow& form) { form.ClickCloseBox(); }},
        {"Salir", [](FakeWindow& form) { EXPECT_TRUE(form.Button("cmdSalir").Click()); }},
    };
    // One file in each of 20 folders makes the search pump at least once per folder, so fewer than
    // 20 pumps shows that it stopped.
    constexpr int kFolders = 20;
    for (int i = 0; i < kFolders; ++i) project.File("Take" + std::to_string(i) + "/a.wav");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // The counters are reset because both cases share the fixture's ui and windows.
        ui.pumps = 0;
        windows.programEnded = 0;
        const std::weak_ptr<frmMain> window = OpenMainWindow();
        FakeWindow& form = FakeWindowSystem::Of(window.lock()->Form());

        int pumpsAtClose = -1;
        bool shownAfterClose = true;
        bool destroyedDuringTheSearch = false;
        ui.onPump = [&] {
            // If the window has already expired, the destruction happened before the search had
            // finished.
            if (window.expired()) {
                destroyedDuringTheSearch = true;
                return;
            }
            // The engine is locked afresh at every pump and held only for the length of the
            // callback.
            const std::shared_ptr<cFindFiles> engine = window.lock()->Engine();
            // pumpsAtClose stays below zero until the first close, so each case closes only once.
            if (pumpsAtClose < 0 && engine && engine->FilesCount() >= 1) {
                pumpsAtClose = ui.pumps;
                c.close(form);
                shownAfterClose = form.Shown();
            }
            // The program's pump runs a turn of its event loop, which destroys what handlers let go of.
            windows.RunDeferred();
        };
        ui.chosenFolder = project.Path();
        ASSERT_TRUE(form.Button("cmdBrowserFolder").Click());

        ASSERT_GE(pumpsAtClose, 0);
        EXPECT_FALSE(shownAfterClose);
        // The window stays alive until the search returns, even though the pump runs the deferred
        // work.
        EXPECT_FALSE(destroyedDuringTheSearch);
        EXPECT_LT(ui.pumps, kFolders); // the search stopped at the folder after the close
        EXPECT_FALSE(window.expired());
        // Only the deferred step after the search destroys the window.
        windows.RunDeferred();
        EXPECT_TRUE(window.expired());
        EXPECT_EQ(windows.programEnded, 1);
    }
}

} // namespace

namespace {

// This fixture reuses MainWindow's project, controls and callbacks for the cleanup.
class MainWindowCleanup : public MainWindow {};

TEST_F(MainWindowCleanup, DeletesWhatNobodyHoldsAndListsTheRest) {
    testing_support::FileHolder holder({project / "Sub/b.wav"}, testing_support::FileHolder::Way::Reading);
    // With these boxes ticked, the leftover list shows names only and companions are deleted.
    Tick("CheckRutaResto");
    Tick("chkAsociados");
    ChooseFolder(project.Path());
    project.File("Sub/b.h2"); // written after the search, so only the companion rule reaches it
    const std::vector<std::string> stale = {"stale"};
    // A stale entry shows that the cleanup clears the leftover list before filling it.
    Form().ListBox("lstResto").Add(stale);

    window->BorrarProject();
    // The companion is listed by its full path and the held file by its name alone. a.wav and
    // a.hdp are deleted and not listed.
    EXPECT_THAT(Listed("lstResto"), ElementsAre(project / "Sub/b.h2", "b.wav"));
    EXPECT_FALSE(platform::PathExists(project / "a.wav"));
    EXPECT_FALSE(platform::PathExists(project / "a.hdp"));
    EXPECT_TRUE(platform::PathExists(project / "Sub/b.wav"));
    EXPECT_TRUE(platform::PathExists(project / "notes.txt"));
    // b.flac was never found by the search, so it is left in place.
    EXPECT_TRUE(platform::PathExists(project / "Sub/b.flac"));
    // The search's own list still shows what it found.
    EXPECT_EQ(Listed("lstResult").size(), 3u);
    EXPECT_FALSE(window->SinArchivos());
    EXPECT_EQ(ui.pumps, 3); // two folders and the end of the search; the cleanup pumps nothing
}

TEST_F(MainWindowCleanup, AnotherFolderPutInTheSearchedOnesPlaceIsLeftAlone) {
    ChooseFolder(project.Path());
    // Another project under the same path, as another disk mounted at the same place would be.
    std::filesystem::rename(project.Path(), project.Path() + ".antes");
    TempFolder other;
    std::filesystem::rename(other.Path(), project.Path());
    project.File("a.wav");
    project.File("Sub/b.wav");

    window->BorrarProject();
    EXPECT_TRUE(platform::PathExists(project / "a.wav"));
    EXPECT_TRUE(platform::PathExists(project / "Sub/b.wav"));
    // Nothing is deleted, and both files are listed by their full paths.
    EXPECT_THAT(Listed("lstResto"), ElementsAre(project / "a.wav", project / "Sub/b.wav"));
    // Both folders are put back under the paths their TempFolder objects hold.
    std::filesystem::rename(project.Path(), other.Path());
    std::filesystem::rename(project.Path() + ".antes", project.Path());
}

} // namespace
