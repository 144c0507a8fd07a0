// The main window's behaviour, driven through its real widgets.

#include "app/ProgramLifetime.h"
#include "app/Startup.h"
#include "app/frmMain.h"
#include "platform/FileUse.h"
#include "support/FileHolder.h"
#include "support/RecordingUserInterface.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::ElementsAre;
using testing::UnorderedElementsAre;
using testing_support::TempFolder;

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

    template <typename Widget = QWidget>
    Widget* Control(const char* name) {
        auto* control = window.findChild<Widget*>(name);
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    app::CheckBox* Box(const char* name) { return Control<app::CheckBox>(name); }
    void Click(const char* name) { Control<QPushButton>(name)->click(); }

    // Chooses `folder` in the folder chooser, which starts the search.
    void ChooseFolder(const std::string& folder) {
        ui.chosenFolder = folder;
        Click("cmdBrowserFolder");
    }

    std::vector<std::string> Listed(const char* name) {
        std::vector<std::string> entries;
        auto* list = Control<QListWidget>(name);
        for (int i = 0; i < list->count(); ++i) entries.push_back(list->item(i)->text().toStdString());
        return entries;
    }
    std::string FoundCaption() { return Control<QGroupBox>("Frame1(1)")->title().toStdString(); }

    TempFolder project;
    testing_support::RecordingUserInterface ui;
    int backupDialogsOpened = 0;
    frmMain window{ui, [this](frmMain&) { ++backupDialogsOpened; }};
};

TEST_F(MainWindow, PatternListFollowsTheTickedFormatBoxesInIndexOrder) {
    const struct {
        std::vector<app::CheckValue> values; // chkTipos(0) to (3)
        std::string patterns;
    } cases[] = {
        {{}, "*.wav;*.h2;*.hdp;*.cue"},
        {{app::CheckValue::Checked, {}, app::CheckValue::Checked, {}}, "*.wav;*.h2;*.hdp;*.cue;*.flac;*.hf2;*.hfp;*.mp3;*.hm2;*.hmp"},
        {{app::CheckValue::Checked, app::CheckValue::Checked, app::CheckValue::Checked, app::CheckValue::Checked},
         "*.wav;*.h2;*.hdp;*.cue;*.flac;*.hf2;*.hfp;*.aif;*.ha2;*.hap;*.mp3;*.hm2;*.hmp;*.ogg;*.hg2;*.hgp"},
        {{app::CheckValue::Grayed, {}, {}, {}}, "*.wav;*.h2;*.hdp;*.cue"}, // a grayed box adds nothing
    };
    for (const auto& c : cases) {
        for (int i = 0; i < 4; ++i) {
            const std::string name = "chkTipos(" + std::to_string(i) + ")";
            Box(name.c_str())->SetValue(i < static_cast<int>(c.values.size()) ? c.values[i] : app::CheckValue::Unchecked);
        }
        ChooseFolder(project.Path());
        EXPECT_EQ(window.Patron(), c.patterns);
    }
    EXPECT_EQ(ui.chooserCalls.back().second, "Seleccionar carpeta o una unidad");
    EXPECT_EQ(ui.chooserCalls.back().first, window.Handle());
}

TEST_F(MainWindow, SearchListsTheProjectFilesWithTheirCount) {
    ChooseFolder(project.Path());
    EXPECT_EQ(Control<QLineEdit>("txtPath")->text().toStdString(), project.Path());
    EXPECT_THAT(Listed("lstResult"), UnorderedElementsAre(project / "a.wav", project / "a.hdp", project / "Sub/b.wav"));
    EXPECT_EQ(FoundCaption(), "3 archivos encontrados");
    EXPECT_FALSE(window.SinArchivos());
    EXPECT_FALSE(Control("cmdStop")->isEnabled());
    EXPECT_FALSE(Control("CheckRutaResult")->isEnabled());
    EXPECT_FALSE(Control("CheckRutaResto")->isEnabled());
    ASSERT_EQ(ui.pointers.size(), 2u);
    EXPECT_EQ(ui.pointers[0].pointer, platform::MousePointer::Hourglass);
    EXPECT_EQ(ui.pointers[1].pointer, platform::MousePointer::Default);
    EXPECT_EQ(ui.pointers[0].window, window.Handle());
}

TEST_F(MainWindow, RunningCountAndStopButtonDuringTheSearch) {
    std::vector<std::string> captions;
    std::vector<bool> stopEnabled;
    ui.onPump = [&] {
        captions.push_back(FoundCaption());
        stopEnabled.push_back(Control("cmdStop")->isEnabled());
    };
    ChooseFolder(project.Path());
    EXPECT_THAT(captions, testing::Contains("2 Archivos de Proyecto encontrados"));
    EXPECT_THAT(stopEnabled, testing::Each(true));
    EXPECT_TRUE(Listed("lstResto").empty());
}

TEST_F(MainWindow, SubfolderOptionAndCompanionOptionFollowTheirBoxes) {
    Box("chkSearchSubDir")->click();
    EXPECT_FALSE(window.Engine()->SearchSubDirs());
    ChooseFolder(project.Path());
    EXPECT_THAT(Listed("lstResult"), UnorderedElementsAre(project / "a.wav", project / "a.hdp"));

    Box("chkSearchSubDir")->SetValue(app::CheckValue::Grayed);
    EXPECT_TRUE(window.Engine()->SearchSubDirs());
    Box("chkAsociados")->click();
    EXPECT_TRUE(window.BorrarAsociados());
    Box("chkAsociados")->SetValue(app::CheckValue::Grayed);
    EXPECT_TRUE(window.BorrarAsociados());
    Box("chkAsociados")->click(); // a click ticks a grayed box
    EXPECT_EQ(Box("chkAsociados")->Value(), app::CheckValue::Checked);
    Box("chkAsociados")->click();
    EXPECT_FALSE(window.BorrarAsociados());
}

TEST_F(MainWindow, EmptyPathWarnsAndStartsNoSearch) {
    Control<QLineEdit>("txtPath")->setText("/somewhere");
    Control<QListWidget>("lstResult")->addItem("old");
    Control<QListWidget>("lstResto")->addItem("old");
    ChooseFolder(""); // cancelled

    EXPECT_TRUE(Control<QLineEdit>("txtPath")->text().isEmpty());
    EXPECT_TRUE(Listed("lstResult").empty());
    EXPECT_TRUE(Listed("lstResto").empty());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Selecciona la Unidad y Carpeta del Proyecto");
    EXPECT_EQ(ui.messages[0].icon, platform::MessageIcon::Warning);
    EXPECT_EQ(ui.messages[0].title, std::nullopt); // the application's title
    EXPECT_TRUE(ui.pointers.empty());
    EXPECT_TRUE(Control("CheckRutaResult")->isEnabled());
    EXPECT_TRUE(Control("CheckRutaResto")->isEnabled());
    EXPECT_EQ(FoundCaption(), "Archivos del proyecto. ");
}

TEST_F(MainWindow, FailingFolderChooserKeepsThePathAndSearchesIt) {
    Control<QLineEdit>("txtPath")->setText(QString::fromStdString(project.Path()));
    ui.chooserFails = true;
    Click("cmdBrowserFolder");
    EXPECT_EQ(FoundCaption(), "3 archivos encontrados");
}

TEST_F(MainWindow, SearchThatFindsNothingKeepsTheFlag) {
    TempFolder empty;
    ChooseFolder(empty.Path());
    EXPECT_EQ(FoundCaption(), "0 archivos encontrados");
    EXPECT_TRUE(window.SinArchivos());

    ChooseFolder(project.Path());
    ChooseFolder(empty.Path());
    EXPECT_FALSE(window.SinArchivos()); // an earlier search found files
}

TEST_F(MainWindow, NameOnlyChoiceIsMadeBeforeTheFirstSearch) {
    Box("CheckRutaResult")->click();
    ChooseFolder(project.Path());
    EXPECT_THAT(Listed("lstResult"), UnorderedElementsAre("a.wav", "a.hdp", "b.wav"));
    EXPECT_FALSE(Control("CheckRutaResult")->isEnabled());
    EXPECT_EQ(window.NombreArchivo(project / "Sub/b.wav"), "b.wav");
}

TEST_F(MainWindow, StopListsExactlyWhatWasFoundBeforeIt) {
    project.File("Sub/Deeper/c.wav");
    project.File("Other/d.wav");
    bool stopped = false;
    ui.onPump = [&] {
        if (!stopped && window.Engine()->FilesCount() >= 1) {
            stopped = true;
            Click("cmdStop");
        }
    };
    ChooseFolder(project.Path());
    const auto found = window.Engine()->ColFiles();
    std::vector<std::string> expected(found->begin(), found->end());
    EXPECT_LT(expected.size(), 5u);
    EXPECT_EQ(Listed("lstResult"), expected);
    EXPECT_EQ(FoundCaption(), std::to_string(expected.size()) + " archivos encontrados");
}

TEST_F(MainWindow, ResetClearsTheChoicesAndLeavesTheRest) {
    Box("CheckRutaResult")->click();
    Box("chkAsociados")->click();
    Box("chkTipos(1)")->click();
    ChooseFolder(project.Path());
    Box("chkSearchSubDir")->click();
    Control<QListWidget>("lstResto")->addItem("kept");
    const auto results = window.Engine()->ColFiles();

    Click("cmdNuevaBusqueda");
    EXPECT_TRUE(Control<QLineEdit>("txtPath")->text().isEmpty());
    EXPECT_EQ(Box("chkSearchSubDir")->Value(), app::CheckValue::Checked);
    EXPECT_TRUE(window.Engine()->SearchSubDirs());
    EXPECT_EQ(Box("chkAsociados")->Value(), app::CheckValue::Unchecked);
    EXPECT_FALSE(window.BorrarAsociados());
    EXPECT_EQ(Box("chkTipos(1)")->Value(), app::CheckValue::Unchecked);
    EXPECT_EQ(Box("CheckRutaResult")->Value(), app::CheckValue::Unchecked);
    EXPECT_TRUE(Listed("lstResult").empty());
    EXPECT_TRUE(Listed("lstResto").empty());
    EXPECT_TRUE(window.SinArchivos());
    // Left alone:
    EXPECT_FALSE(Control("CheckRutaResult")->isEnabled());
    EXPECT_FALSE(Control("CheckRutaResto")->isEnabled());
    EXPECT_EQ(FoundCaption(), "3 archivos encontrados");
    EXPECT_EQ(window.Engine()->ColFiles(), results);
    EXPECT_EQ(window.Engine()->FilesCount(), 3);
}

TEST_F(MainWindow, DeleteButtonOpensTheBackupDialogOnlyAfterFilesWereFound) {
    Click("cmdBorrado");
    EXPECT_EQ(backupDialogsOpened, 0);

    ui.onPump = [&] { Click("cmdBorrado"); }; // during the search: its list is still partial
    ChooseFolder(project.Path());
    EXPECT_EQ(backupDialogsOpened, 0);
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
    window.EndSearch(); // as the engine raises it once more after a failure while reporting a file
    const auto listed = Listed("lstResult");
    ASSERT_EQ(listed.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(listed.begin(), listed.begin() + 3),
              std::vector<std::string>(listed.begin() + 3, listed.end()));
}

TEST_F(MainWindow, ClosingDuringASearchEndsItAndReleasesTheEngine) {
    project.File("Other/d.wav");
    ui.onPump = [&] {
        if (window.isVisible() && window.Engine()->FilesCount() >= 1) window.close();
    };
    window.show();
    ChooseFolder(project.Path());
    EXPECT_EQ(window.Engine(), nullptr);
    EXPECT_FALSE(window.Searching());
}

} // namespace

namespace {

TEST(MainWindowLifetime, ProgramEndsWhenNoWindowIsLeft) {
    testing_support::RecordingUserInterface ui;
    int ended = 0;
    app::ProgramLifetime lifetime([&] { ++ended; });
    auto* window = new frmMain(ui);
    window->setAttribute(Qt::WA_DeleteOnClose);
    lifetime.Watch(*window);
    auto other = std::make_unique<QWidget>(); // as the backup dialog, left open
    lifetime.Watch(*other);
    window->show();
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ended, 0); // another window of the program is still there
    other.reset();
    EXPECT_EQ(ended, 1);
}

// The window as the program makes it, on the heap and deleted on close, so that a use after its
// deletion is a fault that the sanitizer build reports.
TEST(MainWindowLifetime, ClosingDuringASearchStopsItAndDeletesTheWindowAfterIt) {
    const struct {
        const char* how;
        std::function<void(frmMain&)> close;
    } cases[] = {
        {"close box", [](frmMain& window) { window.close(); }},
        {"Salir", [](frmMain& window) { window.findChild<QPushButton*>("cmdSalir")->click(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        TempFolder project;
        constexpr int kFolders = 20;
        for (int i = 0; i < kFolders; ++i) project.File("Take" + std::to_string(i) + "/a.wav");
        testing_support::RecordingUserInterface ui;
        int ended = 0;
        app::ProgramLifetime lifetime([&] { ++ended; });
        QPointer<frmMain> window = &app::CreateMainWindow(ui, {}, lifetime);
        window->show();

        int pumpsAtClose = -1;
        bool shownAfterClose = true;
        ui.onPump = [&] {
            if (window.isNull()) return;
            if (pumpsAtClose < 0 && window->Engine() && window->Engine()->FilesCount() >= 1) {
                pumpsAtClose = ui.pumps;
                c.close(*window);
                shownAfterClose = window->isVisible();
            }
            // The program's pump runs inside its event loop, which also carries out the deletions
            // that handlers asked for; here no loop runs, so the pump asks for them.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        ui.chosenFolder = project.Path();
        window->findChild<QPushButton*>("cmdBrowserFolder")->click();

        ASSERT_GE(pumpsAtClose, 0);
        EXPECT_FALSE(shownAfterClose);
        EXPECT_LT(ui.pumps, kFolders); // the search stopped at the folder after the close
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.isNull());
        EXPECT_EQ(ended, 1);
    }
}

} // namespace

namespace {

class MainWindowCleanup : public MainWindow {};

TEST_F(MainWindowCleanup, DeletesWhatNobodyHoldsAndListsTheRest) {
    testing_support::FileHolder holder({project / "Sub/b.wav"}, testing_support::FileHolder::Way::Reading);
    Box("CheckRutaResto")->click();
    Box("chkAsociados")->click();
    ChooseFolder(project.Path());
    project.File("Sub/b.h2"); // written after the search, so only the companion rule reaches it
    Control<QListWidget>("lstResto")->addItem("stale");

    window.BorrarProject();
    EXPECT_THAT(Listed("lstResto"), ElementsAre(project / "Sub/b.h2", "b.wav"));
    EXPECT_FALSE(platform::PathExists(project / "a.wav"));
    EXPECT_FALSE(platform::PathExists(project / "a.hdp"));
    EXPECT_TRUE(platform::PathExists(project / "Sub/b.wav"));
    EXPECT_TRUE(platform::PathExists(project / "notes.txt"));
    EXPECT_TRUE(platform::PathExists(project / "Sub/b.flac"));
    // The search's own list still shows what it found.
    EXPECT_EQ(Listed("lstResult").size(), 3u);
    EXPECT_FALSE(window.SinArchivos());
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

    window.BorrarProject();
    EXPECT_TRUE(platform::PathExists(project / "a.wav"));
    EXPECT_TRUE(platform::PathExists(project / "Sub/b.wav"));
    EXPECT_THAT(Listed("lstResto"), ElementsAre(project / "a.wav", project / "Sub/b.wav"));
    std::filesystem::rename(project.Path(), other.Path());
    std::filesystem::rename(project.Path() + ".antes", project.Path());
}

} // namespace

namespace {

TEST(Application, StandardDialogsSpeakSpanish) {
    QMessageBox box;
    const QString ok = box.addButton(QMessageBox::Ok)->text();
    EXPECT_EQ(ok.toStdString().find("Aceptar") != std::string::npos, true) << ok.toStdString();
    EXPECT_EQ(QApplication::applicationName().toStdString(), "Barrelo");
    EXPECT_EQ(QApplication::applicationVersion().toStdString(), "1.00");
}

TEST(Application, WindowCaptionsCarryNoAppendedName) {
    // A display name set on its own is appended to every caption by the X11 window system; left
    // unset, it follows the application's name.
    const QString name = QApplication::applicationName();
    QApplication::setApplicationName("probe");
    EXPECT_EQ(QGuiApplication::applicationDisplayName().toStdString(), "probe");
    QApplication::setApplicationName(name);
}

} // namespace
