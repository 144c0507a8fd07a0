// The backup-and-delete dialog's behaviour, driven from the main window as the user would,
// through a recording fake of the controls of both windows.

#include "app/BackupTexts.h"
#include "app/BackupTiming.h"
#include "support/BackupDialogFixture.h"
#include "support/FileContents.h"
#include "support/FileHolder.h"
#include "support/PacedCopy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <fstream>
#include <thread>

namespace {

using platform::MousePointer;
using testing::ElementsAre;
using testing_support::BackupDialog;
using testing_support::Characters;
using testing_support::FakeWindow;
using testing_support::FakeWindowSystem;
using testing_support::FileHolder;
using testing_support::kAsking;
using testing_support::PacedCopy;
using testing_support::TempFolder;

// The dialog's start, end and total times, read in whole seconds.
TEST(BackupTiming, ReadingsRoundHalfToEven) {
    const struct {
        std::uint32_t milliseconds;
        std::int32_t seconds;
    } cases[] = {{0, 0},    {499, 0},  {500, 0},  {1499, 1}, {1500, 2},
                 {1501, 2}, {2500, 2}, {3499, 3}, {3500, 4}, {4499, 4}};
    for (const auto& c : cases) EXPECT_EQ(WholeSeconds(c.milliseconds), c.seconds) << c.milliseconds;
    // Totals from two readings rounded on their own.
    EXPECT_EQ(WholeSeconds(1501) - WholeSeconds(1499), 1);
    EXPECT_EQ(WholeSeconds(3499) - WholeSeconds(2500), 1);
    EXPECT_EQ(WholeSeconds(4499) - WholeSeconds(3500), 0);
}

TEST_F(BackupDialog, OpensAskingInFrontWithTheFocusOnCancelar) {
    Search();
    CopyBack* dialog = PressDelete();
    ASSERT_NE(dialog, nullptr);
    FakeWindow& form = Form(dialog);
    EXPECT_TRUE(form.Shown());
    EXPECT_GE(form.broughtToFront, 2); // by its load, and as it is shown
    EXPECT_EQ(form.clientSize, std::make_pair(5235, 4665));
    EXPECT_EQ(Shown(dialog), testing_support::kAsking);
    EXPECT_EQ(Text(dialog, "Label1(0)"), testing_support::kBackupQuestion);
    EXPECT_EQ(Characters(Text(dialog, "Label1(0)")), 255u);
    EXPECT_EQ(form.focus, "cmdOpcion(2)");
    EXPECT_TRUE(MainForm().Usable("cmdNuevaBusqueda")); // the dialog is not modal

    Answer(dialog, "cmdOpcion(2)");
    EXPECT_FALSE(form.Shown());
    EXPECT_FALSE(Exists("Proyecto_Back"));
    for (const char* file : {"Proyecto/a.wav", "Proyecto/Sub/b.wav", "Proyecto/Sub/b.hdp"})
        EXPECT_TRUE(Exists(file)) << file;
}

TEST_F(BackupDialog, SiCopiesThenDeletesAndReports) {
    FileHolder holder({place / "Proyecto/Sub/b.wav"}, FileHolder::Way::Reading);
    Search();
    CopyBack* dialog = PressDelete();
    // What the user saw when the copy began.
    std::vector<std::string> shownWhenCopying;
    std::string copyingText;
    Form(dialog).onPointer = [&](MousePointer pointer) {
        if (pointer != MousePointer::Hourglass) return;
        shownWhenCopying = Shown(dialog);
        copyingText = Text(dialog, "LabelFin");
    };
    Answer(dialog, "cmdOpcion(0)");

    EXPECT_THAT(shownWhenCopying, ElementsAre("Back", "LabelFin", "LabelTime(0)", "Label1(0)"));
    EXPECT_EQ(copyingText, std::string(12, ' ') + "Se estan copiando las carpetas...." + std::string(18, ' ') +
                               "El tiempo de espera depende del tamaño" + std::string(27, ' ') +
                               "y número de archivos" + std::string(2, ' '));
    const std::string backup = project + "_Back";
    EXPECT_EQ(dialog->CarpetaBack(), backup);
    EXPECT_EQ(Text(dialog, "Label1(1)"),
              std::string(103, ' ') + "Se ha creado una Carpeta de seguridad con los archivos" + std::string(32, ' ') +
                  "que se han borrado." + std::string(31, ' ') + "La nueva Carpeta se llama: " + backup);
    EXPECT_EQ(Characters(Text(dialog, "Label1(1)")), 266 + backup.size());
    // What was deleted, after the specified sentence: a.wav and b.hdp, of one byte each.
    EXPECT_EQ(Text(dialog, "LabelFin"), "Se han eliminado todos los archivos inutiles." + std::string(60, ' ') +
                                            "Borrados: 2 (2 bytes). Quedan: 1.");
    EXPECT_TRUE(ui.messages.empty());
    // The start time is read before the copy, the end time after it.
    EXPECT_EQ(Text(dialog, "LabelTime(0)"), "Inicio : 10:00:00");
    EXPECT_EQ(Text(dialog, "LabelTime(1)"), "Final :  10:00:01");
    EXPECT_EQ(Text(dialog, "LabelTotal"), "Tiempo total: " + std::to_string(dialog->TiempoTotal()) + " seg.");
    EXPECT_THAT(Shown(dialog), ElementsAre("Back", "cmdSalir", "LabelFin", "LabelTotal", "Label1(1)", "LabelTime(0)",
                                           "LabelTime(1)", "Label1(0)"));

    // The backup holds everything; the project keeps only what was held open.
    for (const char* file :
         {"Proyecto_Back/a.wav", "Proyecto_Back/Sub/b.wav", "Proyecto_Back/Sub/b.hdp", "Proyecto_Back/notes.txt"})
        EXPECT_TRUE(Exists(file)) << file;
    EXPECT_FALSE(Exists("Proyecto/a.wav"));
    EXPECT_FALSE(Exists("Proyecto/Sub/b.hdp"));
    EXPECT_TRUE(Exists("Proyecto/Sub/b.wav"));
    EXPECT_THAT(Listed("lstResto"), ElementsAre(place / "Proyecto/Sub/b.wav"));

    // The pointer was busy over the dialog during the copy only.
    EXPECT_THAT(Form(dialog).pointers, ElementsAre(MousePointer::Hourglass, MousePointer::Default));
    EXPECT_THAT(MainForm().pointers, ElementsAre(MousePointer::Hourglass, MousePointer::Default)); // the search's

    Answer(dialog, "cmdSalir");
    EXPECT_FALSE(Form(dialog).Shown());
}

TEST_F(BackupDialog, CopyShowsItsProgressInTheUsersNumberFormat) {
    for (int i = 0; i < 1200; ++i) place.File("Proyecto/Takes/t" + std::to_string(i) + ".wav", "take");
    Search();
    CopyBack* dialog = PressDelete();
    dialog->SetProgressInterval(std::chrono::milliseconds(0));
    // The figures that the copy reports at its start, at every 500 files and at its end are
    // each painted before it goes on.
    PacedCopy paced;
    ui.onPump = [&] { paced.Pumped(); };
    dialog->CopyWith(paced.Copier(
        [](const platform::CopyProgress& now) { return now.filesDone % 500 == 0 || now.filesDone == now.filesTotal; }));
    std::vector<std::string> painted; // LabelTotal each time the dialog was painted at once
    Form(dialog).onPaint = [&] {
        painted.push_back(Form(dialog).Label("LabelTotal").Shown() ? Text(dialog, "LabelTotal") : "");
    };
    Answer(dialog, "cmdOpcion(0)");

    // 1,204 files of 4,804 bytes in all; without a desktop the engine writes a decimal point.
    ASSERT_GE(painted.size(), 3u);
    EXPECT_EQ(painted.front(), ""); // the copying state, before the first figure
    EXPECT_EQ(painted[1], "Copiados 0 de 1.204 archivos, 0 bytes de 4.69 KB");
    EXPECT_THAT(painted, testing::Contains(testing::StartsWith("Copiados 1.000 de 1.204 archivos, ")));
    EXPECT_EQ(painted.back(), "Copiados 1.204 de 1.204 archivos, 4.69 KB de 4.69 KB");
    EXPECT_EQ(Text(dialog, "LabelTotal"), "Tiempo total: " + std::to_string(dialog->TiempoTotal()) + " seg.");
}

// During the copy both windows answer: the main window's controls that would start something
// else are inert and its close box is refused, until the copy is over.
TEST_F(BackupDialog, WhileTheCopyRunsTheMainWindowAnswersButStartsNothing) {
    Search();
    CopyBack* dialog = PressDelete();
    dialog->SetProgressInterval(std::chrono::milliseconds(0));
    PacedCopy paced;
    dialog->CopyWith(paced.Copier());
    const char* held[] = {"cmdBrowserFolder", "cmdNuevaBusqueda", "cmdBorrado",
                          "cmdSalir",         "chkSearchSubDir",  "chkAsociados"};
    std::vector<std::string> usableDuringTheCopy;
    bool triedDuringTheCopy = false;
    ui.onPump = [&] {
        paced.Pumped();
        if (triedDuringTheCopy || !dialog->Copying() || Text(dialog, "LabelTotal").rfind("Copiados 2 de", 0) != 0)
            return;
        triedDuringTheCopy = true;
        for (const char* name : held)
            if (MainForm().Usable(name)) usableDuringTheCopy.push_back(name);
        EXPECT_FALSE(MainForm().Button("cmdNuevaBusqueda").Click());
        EXPECT_FALSE(MainForm().Button("cmdBorrado").Click());
        MainForm().ClickCloseBox();
        EXPECT_NE(main->Engine(), nullptr) << "the main window was closed";
        EXPECT_FALSE(Form(dialog).Usable("cmdOpcion(0)"));
        EXPECT_FALSE(Form(dialog).Usable("cmdOpcion(1)"));
    };
    Answer(dialog, "cmdOpcion(0)");

    EXPECT_TRUE(triedDuringTheCopy);
    EXPECT_THAT(usableDuringTheCopy, testing::IsEmpty());
    EXPECT_EQ(ui.chooserCalls.size(), 1u); // the search's own
    EXPECT_EQ(Listed("lstResult").size(), 3u);
    for (const char* name : held) EXPECT_TRUE(MainForm().Usable(name)) << name;
    EXPECT_FALSE(Exists("Proyecto/a.wav")); // then the cleanup ran
    EXPECT_TRUE(Exists("Proyecto_Back/a.wav"));
}

// The dialog's close box during the copy stops it once the file being copied is done: the dialog
// stays to say so, nothing is deleted, and the backup holds no more than before.
TEST_F(BackupDialog, CloseBoxDuringTheCopyStopsItAndNothingIsDeleted) {
    for (const bool oldBackup : {false, true}) {
        SCOPED_TRACE(oldBackup ? "into an old backup" : "into a new backup");
        if (oldBackup) place.File("Proyecto_Back/old.txt", "an older backup's");
        Search();
        CopyBack* dialog = PressDelete();
        dialog->SetProgressInterval(std::chrono::milliseconds(0));
        PacedCopy paced;
        dialog->CopyWith(paced.Copier());
        std::string whileStopping;
        ui.onPump = [&] {
            paced.Pumped();
            if (!whileStopping.empty() || Text(dialog, "LabelTotal").rfind("Copiados 1 de", 0) != 0) return;
            Form(dialog).ClickCloseBox();
            whileStopping = Text(dialog, "LabelFin");
            EXPECT_TRUE(Form(dialog).Shown());
        };
        Answer(dialog, "cmdOpcion(0)");
        ui.onPump = nullptr;

        EXPECT_EQ(whileStopping, backup_texts::Stopping());
        EXPECT_TRUE(Form(dialog).Shown());
        EXPECT_EQ(
            Text(dialog, "Label1(1)"),
            "Copia interrumpida. Se han quitado de la Carpeta de seguridad los archivos que la copia había añadido.");
        EXPECT_EQ(Text(dialog, "LabelFin"), backup_texts::NothingDeleted());
        EXPECT_TRUE(Form(dialog).Seen("cmdSalir"));
        for (const char* file : {"Proyecto/a.wav", "Proyecto/Sub/b.wav", "Proyecto/Sub/b.hdp"})
            EXPECT_TRUE(Exists(file)) << file;
        if (oldBackup)
            EXPECT_THAT(testing_support::Names(place / "Proyecto_Back"), ElementsAre("old.txt"));
        else
            EXPECT_FALSE(Exists("Proyecto_Back"));
        // Now the close box closes it.
        Form(dialog).ClickCloseBox();
        EXPECT_FALSE(Form(dialog).Shown());
        windows.RunDeferred();
    }
}

// The close box pressed as the copy's thread ends, after the copy last looked for a stop: the
// dialog said that it stops, so nothing is deleted, whatever the copy made of it.
TEST_F(BackupDialog, CloseBoxAsTheCopyEndsStillDeletesNothing) {
    Search();
    CopyBack* dialog = PressDelete();
    std::atomic<bool> copied = false, stopAsked = false;
    dialog->CopyWith([&](const std::string& source, const std::string& destination,
                         const platform::CopyProgressReport& report, std::stop_token stop) {
        platform::CopyOutcome outcome = platform::CopyFolder(source, destination, report, stop);
        // The thread is held here, between the copy's end and its own.
        copied = true;
        while (!stopAsked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return outcome;
    });
    std::string whileStopping;
    ui.onPump = [&] {
        if (!copied || stopAsked) return;
        Form(dialog).ClickCloseBox();
        whileStopping = Text(dialog, "LabelFin");
        stopAsked = true;
    };
    Answer(dialog, "cmdOpcion(0)");
    ui.onPump = nullptr;
    ASSERT_TRUE(stopAsked);
    EXPECT_EQ(whileStopping, backup_texts::Stopping());
    EXPECT_EQ(Text(dialog, "Label1(1)"), backup_texts::CopyEndedBeforeStop(dialog->CarpetaBack()));
    EXPECT_EQ(Text(dialog, "LabelFin"), backup_texts::NothingDeleted());
    for (const char* file : {"Proyecto/a.wav", "Proyecto/Sub/b.wav", "Proyecto/Sub/b.hdp"}) {
        EXPECT_TRUE(Exists(file)) << file;
        EXPECT_TRUE(Exists("Proyecto_Back" + std::string(file).substr(8))) << file;
    }
}

TEST_F(BackupDialog, BackupThatWouldNotFitIsNotBegunAndSaysWhatItNeeds) {
    Search();
    CopyBack* dialog = PressDelete();
    dialog->CopyWith([](const std::string&, const std::string&, const platform::CopyProgressReport&, std::stop_token) {
        platform::CopyOutcome outcome;
        outcome.shortOfRoom = platform::BackupRoom{3u << 20, 3u << 19};
        outcome.failure = {platform::CopyProblem::NoSpace, "Proyecto_Back"};
        return outcome;
    });
    Answer(dialog, "cmdOpcion(0)");
    // Without a desktop the engine writes a decimal point.
    EXPECT_EQ(Text(dialog, "Label1(1)"),
              "No hay sitio para la Carpeta de seguridad: la copia necesita 3.00 MB y en el "
              "disco quedan 1.50 MB libres. No se ha copiado ningún archivo.");
    EXPECT_EQ(Text(dialog, "LabelFin"), backup_texts::NothingDeleted());
    for (const char* file : {"Proyecto/a.wav", "Proyecto/Sub/b.wav", "Proyecto/Sub/b.hdp"})
        EXPECT_TRUE(Exists(file)) << file;
}

TEST_F(BackupDialog, SiKeepsATakeWrittenToAfterItWasCopied) {
    Search();
    CopyBack* dialog = PressDelete();
    // A program writes to a take after the copy ends and before the deletion starts.
    bool written = false;
    Form(dialog).onPointer = [&](MousePointer pointer) {
        if (pointer != MousePointer::Default || !Exists("Proyecto_Back/a.wav")) return;
        std::FILE* take = std::fopen((place / "Proyecto/a.wav").c_str(), "a");
        std::fputs(" y mas", take);
        std::fclose(take);
        written = true;
    };
    Answer(dialog, "cmdOpcion(0)");
    ASSERT_TRUE(written) << "the copy never ended";
    EXPECT_TRUE(Exists("Proyecto/a.wav"));
    EXPECT_FALSE(Exists("Proyecto/Sub/b.wav"));
    EXPECT_THAT(Listed("lstResto"), ElementsAre(place / "Proyecto/a.wav"));
    // Nothing claims that every unused file went, and the user is told why one stayed.
    EXPECT_EQ(Text(dialog, "LabelFin"),
              "Quedan archivos inutiles sin eliminar." + std::string(60, ' ') + "Borrados: 2 (2 bytes). Quedan: 1.");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text,
              "No se han borrado 1 de los archivos que no se utilizaban. Siguen en la lista de "
              "archivos que quedan en el proyecto.\nCambiados durante o después de la copia de "
              "seguridad: 1");
    EXPECT_EQ(ui.messages[0].icon, platform::MessageIcon::Warning);
}

TEST_F(BackupDialog, NoInAFolderPutInTheSearchedOnesPlaceDeletesNothingAndSaysWhy) {
    Search();
    std::filesystem::rename(project, place / "Anterior");
    place.File("Proyecto/a.wav");
    CopyBack* dialog = PressDelete();
    Answer(dialog, "cmdOpcion(1)");
    EXPECT_TRUE(Exists("Proyecto/a.wav"));
    EXPECT_TRUE(Exists("Anterior/a.wav"));
    EXPECT_EQ(Text(dialog, "LabelFin"),
              "Quedan archivos inutiles sin eliminar." + std::string(60, ' ') + "Borrados: 0 (0 bytes). Quedan: 1.");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, backup_texts::FolderRefused(platform::FolderLimit::Replaced));
}

TEST_F(BackupDialog, NoDeletesWithoutACopyAndLeavesNoButton) {
    FileHolder holder({place / "Proyecto/Sub/b.wav"}, FileHolder::Way::Reading);
    Search();
    CopyBack* dialog = PressDelete();
    Answer(dialog, "cmdOpcion(1)");
    EXPECT_THAT(Shown(dialog), ElementsAre("Back", "LabelFin", "Label1(0)"));
    EXPECT_EQ(Text(dialog, "LabelFin"), backup_texts::CleanupDone(true, "2", "2 bytes", "1"));
    for (const char* button : {"cmdOpcion(0)", "cmdOpcion(1)", "cmdOpcion(2)"})
        EXPECT_FALSE(Form(dialog).Button(button).Enabled()) << button;
    EXPECT_TRUE(Form(dialog).pointers.empty());
    EXPECT_FALSE(Exists("Proyecto_Back"));
    EXPECT_FALSE(Exists("Proyecto/a.wav"));
    EXPECT_TRUE(Exists("Proyecto/Sub/b.wav"));
    EXPECT_TRUE(Exists("Proyecto/notes.txt"));
    EXPECT_THAT(Listed("lstResto"), ElementsAre(place / "Proyecto/Sub/b.wav"));
    // Only its close box is left.
    Form(dialog).ClickCloseBox();
    EXPECT_FALSE(Form(dialog).Shown());
}

// Once the lists no longer show a search, neither the delete button nor a dialog still asking
// can delete its files.
TEST_F(BackupDialog, ASearchTheWindowNoLongerShowsIsNeverDeleted) {
    const std::function<void()> forget[] = {
        [&] { // the folder chooser cancelled
            ui.chosenFolder.clear();
            EXPECT_TRUE(MainForm().Button("cmdBrowserFolder").Click());
        },
        [&] { EXPECT_TRUE(MainForm().Button("cmdNuevaBusqueda").Click()); },
    };
    for (const auto& forgetSearch : forget) {
        for (const bool dialogOpenBefore : {false, true}) {
            Search();
            CopyBack* asking = dialogOpenBefore ? PressDelete() : nullptr;
            forgetSearch();
            EXPECT_THAT(Listed("lstResult"), testing::IsEmpty());
            if (asking) {
                EXPECT_FALSE(Form(asking).Shown()) << "the question about the forgotten search is still asked";
            }
            windows.RunDeferred();
            EXPECT_EQ(PressDelete(), nullptr);
            EXPECT_EQ(OpenDialogWindow(), nullptr);
            for (const char* file : {"Proyecto/a.wav", "Proyecto/Sub/b.wav", "Proyecto/Sub/b.hdp"})
                EXPECT_TRUE(Exists(file)) << file;
        }
    }
}

TEST_F(BackupDialog, CancelClosesAndReopeningStartsAgain) {
    Search();
    CopyBack* first = PressDelete();
    EXPECT_EQ(PressDelete(), first); // open already: shown as it is
    Answer(first, "cmdOpcion(2)");
    EXPECT_FALSE(Form(first).Shown());
    windows.RunDeferred();
    EXPECT_TRUE(opened.expired()); // closed is gone
    EXPECT_TRUE(Exists("Proyecto/a.wav"));
    EXPECT_FALSE(Exists("Proyecto_Back"));

    CopyBack* second = PressDelete();
    EXPECT_EQ(Shown(second), kAsking);
    Answer(second, "cmdOpcion(1)");
    EXPECT_EQ(PressDelete(), second);
    EXPECT_THAT(Shown(second), ElementsAre("Back", "LabelFin", "Label1(0)")); // not loaded again
}

TEST_F(BackupDialog, ClosedFromItsOwnHandlerItLingersUntilTheEventLoopAndANewOneOpens) {
    Search();
    PressDelete();
    const std::weak_ptr<CopyBack> first = opened;
    Answer(first.lock().get(), "cmdOpcion(2)");
    EXPECT_FALSE(first.expired()); // not destroyed inside its own click
    CopyBack* second = PressDelete();
    EXPECT_NE(second, first.lock().get());
    EXPECT_EQ(Shown(second), kAsking);
    windows.RunDeferred();
    EXPECT_TRUE(first.expired());
    EXPECT_FALSE(opened.expired());
}

TEST_F(BackupDialog, FailedBackupDeletesNothing) {
    place.File("Proyecto_Back", "a file where the backup folder should go");
    Search();
    CopyBack* dialog = PressDelete();
    Answer(dialog, "cmdOpcion(0)");
    // The reason once, its path from the folder that holds the project, and nothing said of files
    // copied when none was.
    const std::string failure = Text(dialog, "Label1(1)");
    EXPECT_EQ(failure.rfind("No se ha podido crear la Carpeta de seguridad: Proyecto_Back: ", 0), 0u) << failure;
    EXPECT_THAT(failure, testing::Not(testing::HasSubstr(place.Path())));
    EXPECT_THAT(failure, testing::Not(testing::HasSubstr("ya copiados")));
    EXPECT_EQ(Text(dialog, "LabelFin"), "No se ha borrado ningún archivo.");
    EXPECT_TRUE(Form(dialog).Seen("cmdSalir"));
    EXPECT_TRUE(Form(dialog).Seen("LabelTotal"));
    for (const char* file : {"Proyecto/a.wav", "Proyecto/Sub/b.wav", "Proyecto/Sub/b.hdp"})
        EXPECT_TRUE(Exists(file)) << file;
    EXPECT_TRUE(Listed("lstResto").empty());
}

TEST_F(BackupDialog, BackupIsOfTheSearchedFolderNotOfTheEditedPathBox) {
    Search();
    TempFolder elsewhere;
    elsewhere.File("other.wav");
    ASSERT_TRUE(MainForm().TextBox("txtPath").Type(elsewhere.Path()));
    CopyBack* dialog = PressDelete();
    Answer(dialog, "cmdOpcion(0)");
    EXPECT_EQ(dialog->CarpetaBack(), project + "_Back");
    EXPECT_TRUE(Exists("Proyecto_Back/a.wav"));
    EXPECT_FALSE(platform::PathExists(elsewhere.Path() + "_Back"));
}

TEST_F(BackupDialog, SearchedFolderWithATrailingSeparatorCannotHoldItsOwnBackup) {
    ui.chosenFolder = project + "/";
    ASSERT_TRUE(MainForm().Button("cmdBrowserFolder").Click());
    CopyBack* dialog = PressDelete();
    Answer(dialog, "cmdOpcion(0)");
    EXPECT_EQ(dialog->CarpetaBack(), project + "/_Back");
    EXPECT_THAT(Text(dialog, "Label1(1)"), testing::HasSubstr("No se ha podido crear"));
    EXPECT_FALSE(Exists("Proyecto/_Back"));
    EXPECT_TRUE(Exists("Proyecto/a.wav"));
}

TEST_F(BackupDialog, FolderChosenDuringASearchIsIgnoredAndSiDeletesOnlyWhatWasCopied) {
    place.File("Otro/c.wav");
    place.File("Otro/Sub/d.wav");
    place.File("Otro/Sub/d.hdp");
    const std::vector<std::string> files = {"Proyecto/a.wav",     "Proyecto/Sub/b.wav", "Proyecto/Sub/b.hdp",
                                            "Proyecto/notes.txt", "Otro/c.wav",         "Otro/Sub/d.wav",
                                            "Otro/Sub/d.hdp"};
    bool chosen = false;
    ui.onPump = [&] {
        if (chosen) return;
        chosen = true;
        ui.chosenFolder = place / "Otro";
        EXPECT_TRUE(MainForm().Button("cmdBrowserFolder").Click());
    };
    Search();
    ui.onPump = nullptr;
    ASSERT_TRUE(chosen);
    EXPECT_EQ(ui.chooserCalls.size(), 1u); // the folder button did nothing during the search
    EXPECT_EQ(MainForm().TextBox("txtPath").Text(), project);

    CopyBack* dialog = PressDelete();
    ASSERT_NE(dialog, nullptr);
    Answer(dialog, "cmdOpcion(0)");
    const std::string copied = dialog->CarpetaBack();
    EXPECT_EQ(copied, project + "_Back");
    // Whatever is gone from its place is in the backup.
    for (const std::string& file : files) {
        const std::string inBackup = copied + file.substr(file.find('/'));
        EXPECT_TRUE(Exists(file) || platform::PathExists(inBackup)) << file;
    }
    EXPECT_FALSE(Exists("Proyecto/a.wav"));
    for (const char* file : {"Otro/c.wav", "Otro/Sub/d.wav", "Otro/Sub/d.hdp"}) EXPECT_TRUE(Exists(file)) << file;
    EXPECT_FALSE(Exists("Otro_Back"));
}

TEST_F(BackupDialog, NewSearchClosesADialogStillAskingAndLeavesAnAnsweredOne) {
    const struct {
        const char* answer; // the button pressed before the new search, or none
        bool staysOpen;
    } cases[] = {{nullptr, false}, {"cmdOpcion(1)", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer ? c.answer : "still asking");
        Search();
        PressDelete();
        const std::weak_ptr<CopyBack> dialog = opened;
        ASSERT_FALSE(dialog.expired());
        if (c.answer) Answer(dialog.lock().get(), c.answer);
        place.File("Proyecto/a.wav"); // deleted by "NO"; found again by the new search

        Search();
        EXPECT_EQ(!dialog.expired() && Form(dialog.lock().get()).Shown(), c.staysOpen);
        EXPECT_TRUE(Exists("Proyecto/a.wav"));
        EXPECT_FALSE(Exists("Proyecto_Back"));

        // The delete button asks afresh for the new search, and that dialog stays.
        if (!c.staysOpen) {
            PressDelete();
            const std::weak_ptr<CopyBack> fresh = opened;
            EXPECT_NE(fresh.lock(), dialog.lock());
            windows.RunDeferred();
            EXPECT_TRUE(dialog.expired());
            ASSERT_FALSE(fresh.expired());
            EXPECT_TRUE(Form(fresh.lock().get()).Shown());
            EXPECT_EQ(Shown(fresh.lock().get()), kAsking);
        }
        while (FakeWindow* open = OpenDialogWindow()) open->ClickCloseBox();
        windows.RunDeferred();
    }
}

TEST_F(BackupDialog, SiAndNoDoNothingWhileASearchRuns) {
    Search();
    std::weak_ptr<CopyBack> dialog;
    ui.onPump = [&] {
        if (!dialog.expired()) return;
        dialog = CopyBack::Open(*main); // as if it were opened during the search
        Answer(dialog.lock().get(), "cmdOpcion(0)");
        Answer(dialog.lock().get(), "cmdOpcion(1)");
    };
    Search();
    ui.onPump = nullptr;
    ASSERT_FALSE(dialog.expired());
    CopyBack* asking = dialog.lock().get();
    EXPECT_EQ(Shown(asking), kAsking);
    for (const char* button : {"cmdOpcion(0)", "cmdOpcion(1)", "cmdOpcion(2)"})
        EXPECT_TRUE(Form(asking).Usable(button)) << button;
    EXPECT_FALSE(Exists("Proyecto_Back"));
    EXPECT_TRUE(Exists("Proyecto/a.wav"));

    // Once the search has ended, the same dialog answers.
    Answer(asking, "cmdOpcion(0)");
    EXPECT_TRUE(Exists("Proyecto_Back/a.wav"));
    EXPECT_FALSE(Exists("Proyecto/a.wav"));
}

TEST_F(BackupDialog, ChoicesAfterTheMainWindowWentDeleteNothing) {
    const struct {
        const char* how;
        const char* answer;
        const char* shownAfter; // the button left, or none
    } cases[] = {
        {"closed", "cmdOpcion(0)", "cmdSalir"},
        {"closed", "cmdOpcion(1)", nullptr},
        {"destroyed", "cmdOpcion(0)", "cmdSalir"},
        {"destroyed", "cmdOpcion(1)", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.how) + " " + c.answer);
        main = frmMain::Create(services, [this](frmMain& window) { opened = CopyBack::Open(window); });
        Search();
        CopyBack* dialog = PressDelete();
        if (std::string(c.how) == "closed")
            MainForm().ClickCloseBox();
        else
            main.reset();
        EXPECT_TRUE(Form(dialog).Shown()); // the dialog stays open
        Answer(dialog, c.answer);
        EXPECT_EQ(Text(dialog, "Label1(1)"),
                  "La ventana principal se ha cerrado: no se ha copiado ni borrado ningún archivo.");
        std::vector<std::string> expected = {"Back", "Label1(1)", "Label1(0)"};
        if (c.shownAfter) expected.insert(expected.begin() + 1, c.shownAfter);
        EXPECT_EQ(Shown(dialog), expected);
        EXPECT_TRUE(Exists("Proyecto/a.wav"));
        EXPECT_FALSE(Exists("Proyecto_Back"));
        Form(dialog).ClickCloseBox();
        windows.RunDeferred();
    }
}

} // namespace
