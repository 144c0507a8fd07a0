// The backup-and-delete dialog, driven through its real widgets from the main window.

#include "app/SpacedTextLabel.h"
#include "app/frmMain.h"
#include "cleanup/BackupTexts.h"
#include "cleanup/CopyBack.h"
#include "platform/FileUse.h"
#include "support/FileHolder.h"
#include "support/RecordingUserInterface.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

using testing::ElementsAre;
using testing_support::FileHolder;
using testing_support::TempFolder;

class BackupDialog : public ::testing::Test {
protected:
    BackupDialog() {
        project = place.Folder("Proyecto");
        place.File("Proyecto/a.wav");
        place.File("Proyecto/Sub/b.wav");
        place.File("Proyecto/Sub/b.hdp");
        place.File("Proyecto/notes.txt");
    }
    ~BackupDialog() override {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == "CopyBack") widget->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete main;
    }

    void Search() {
        ui.chosenFolder = project;
        main->findChild<QPushButton*>("cmdBrowserFolder")->click();
    }
    // Presses the delete button of the main window and returns the dialog that it opened.
    CopyBack* PressDelete() {
        main->findChild<QPushButton*>("cmdBorrado")->click();
        return opened;
    }

    template <typename Widget = QWidget>
    Widget* In(CopyBack* dialog, const char* name) {
        auto* control = dialog->findChild<Widget*>(name);
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    std::string Text(CopyBack* dialog, const char* name) { return In<QLabel>(dialog, name)->text().toStdString(); }
    // What the user can see: the shown controls of the dialog.
    std::vector<std::string> Shown(CopyBack* dialog) {
        std::vector<std::string> names;
        for (const char* name : {"Back", "FrameA", "cmdOpcion(0)", "cmdOpcion(1)", "cmdOpcion(2)", "cmdSalir", "LabelFin",
                                 "LabelTotal", "Label1(1)", "LabelTime(0)", "LabelTime(1)", "Label1(0)"})
            if (In(dialog, name)->isVisibleTo(dialog)) names.push_back(name);
        return names;
    }
    bool Exists(const std::string& relative) { return platform::PathExists(place / relative); }
    std::vector<std::string> Listed(const char* name) {
        std::vector<std::string> entries;
        auto* list = main->findChild<QListWidget*>(name);
        for (int i = 0; list != nullptr && i < list->count(); ++i) entries.push_back(list->item(i)->text().toStdString());
        return entries;
    }

    TempFolder place;
    std::string project;
    testing_support::RecordingUserInterface ui;
    CopyBack* opened = nullptr;
    frmMain* main = new frmMain(ui, [this](frmMain& window) { opened = CopyBack::Open(window, ui); });
};

TEST_F(BackupDialog, OpensAskingWithItsDesign) {
    Search();
    CopyBack* dialog = PressDelete();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->parentWidget(), nullptr);
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Copia de seguridad del Proyecto");
    // The client area keeps its design size once shown; the window system adds its frame.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->geometry().size(), QSize(5235 / 15, 4665 / 15));
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    EXPECT_THAT(Shown(dialog), ElementsAre("Back", "FrameA", "cmdOpcion(0)", "cmdOpcion(1)", "cmdOpcion(2)", "Label1(0)"));
    EXPECT_EQ(Text(dialog, "Label1(0)"), std::string(104, ' ') + "Los archivos que se van a borrar son irrecuperables." +
                                             std::string(9, ' ') + "Quieres hacer una copia de seguridad antes del borrado ?" +
                                             std::string(5, ' ') + "O bien cancelar la operación.");
    EXPECT_EQ(QString::fromStdString(Text(dialog, "Label1(0)")).size(), 255);

    const struct {
        const char* name;
        const char* text;
        const char* tooltip;
        QRect geometry; // in twips
        const char* background;
    } design[] = {
        {"Back", "", "", {135, 90, 4965, 4200}, ""},
        {"FrameA", "", "", {225, 1350, 4425, 780}, ""},
        {"cmdOpcion(0)", "SI", "Hace copia y borrado.", {90, 225, 1200, 420}, ""},
        {"cmdOpcion(1)", "NO", "No hace copia pero si borrado.", {1665, 225, 1200, 420}, ""},
        {"cmdOpcion(2)", "CANCELAR", "Cancela copia y borrado.", {3105, 225, 1200, 420}, ""},
        {"cmdSalir", "Salir", "", {3780, 2250, 825, 375}, ""},
        {"LabelFin", "", "", {675, 3240, 3525, 690}, "#c0ffc0"},
        {"Label1(1)", "", "", {180, 270, 4425, 1005}, "#c0ffff"},
        {"Label1(0)", "", "", {180, 270, 4425, 1005}, "#ffe0c0"},
        {"LabelCopy", "", "", {270, 3285, 1455, 240}, ""},
    };
    for (const auto& row : design) {
        SCOPED_TRACE(row.name);
        QWidget* control = In(dialog, row.name);
        const QRect& g = row.geometry;
        EXPECT_EQ(control->geometry(), QRect(g.x() / 15, g.y() / 15, g.width() / 15, g.height() / 15));
        EXPECT_EQ(control->toolTip().toStdString(), row.tooltip);
        if (auto* button = qobject_cast<QPushButton*>(control)) {
            EXPECT_EQ(button->text().toStdString(), row.text);
        }
        if (*row.background != '\0') {
            EXPECT_EQ(control->palette().color(QPalette::Window).name().toStdString(), row.background);
        }
    }
    // Label1(1) lies over Label1(0); the frame and the buttons over every label.
    const QObjectList& inBack = In(dialog, "Back")->children();
    EXPECT_GT(inBack.indexOf(In(dialog, "Label1(1)")), inBack.indexOf(In(dialog, "Label1(0)")));
    EXPECT_GT(inBack.indexOf(In(dialog, "FrameA")), inBack.indexOf(In(dialog, "Label1(1)")));
}

TEST_F(BackupDialog, OpensWithTheFocusOnCancelarSoThatAKeyPressDeletesNothing) {
    Search();
    CopyBack* dialog = PressDelete();
    QCoreApplication::processEvents(); // the window system's activation arrives as an event
    ASSERT_TRUE(dialog->isActiveWindow());
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->objectName().toStdString(), "cmdOpcion(2)");

    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
    QCoreApplication::sendEvent(focus, &press);
    QCoreApplication::sendEvent(focus, &release);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(Exists("Proyecto_Back"));
    for (const char* file : {"Proyecto/a.wav", "Proyecto/Sub/b.wav", "Proyecto/Sub/b.hdp"}) EXPECT_TRUE(Exists(file)) << file;
}

TEST_F(BackupDialog, TextsBreakIntoTheirSentences) {
    Search();
    CopyBack* dialog = PressDelete();
    const struct {
        const char* label;
        std::string text;
        std::vector<const char*> sentences; // each starts a line of its own
    } cases[] = {
        {"Label1(0)", backup_texts::Question(), {"Los archivos", "Quieres hacer", "O bien cancelar"}},
        {"Label1(1)", backup_texts::BackupMade("/home/sonido/Proyectos/Grabación_Back"),
         {"Se ha creado", "que se han borrado.", "La nueva Carpeta se llama:"}},
        {"LabelFin", backup_texts::Copying(), {"Se estan copiando", "El tiempo de espera", "y número de archivos"}},
        {"LabelFin", backup_texts::Deleted(), {"Se han eliminado"}},
    };
    for (const auto& c : cases) {
        auto* label = In<app::SpacedTextLabel>(dialog, c.label);
        label->setText(QString::fromStdString(c.text));
        const QStringList lines = label->Lines();
        const std::string shown = lines.join('|').toStdString();
        ASSERT_GE(lines.size(), 2) << shown;
        EXPECT_TRUE(lines[0].trimmed().isEmpty() || c.sentences.size() == 3) << shown;
        for (const char* sentence : c.sentences) {
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                    [&](const QString& line) { return line.trimmed().startsWith(QString::fromUtf8(sentence)); }))
                << sentence << " in " << shown;
        }
        for (const QString& line : lines) EXPECT_LE(label->fontMetrics().horizontalAdvance(line), label->contentsRect().width());
        EXPECT_EQ(lines.join(QString()).remove(u' '), QString::fromStdString(c.text).remove(u' ')); // nothing lost
    }
}

TEST_F(BackupDialog, SiCopiesThenDeletesAndReports) {
    FileHolder holder({place / "Proyecto/Sub/b.wav"}, FileHolder::Way::Reading);
    Search();
    CopyBack* dialog = PressDelete();
    In<QPushButton>(dialog, "cmdOpcion(0)")->click();

    const std::string backup = project + "_Back";
    EXPECT_EQ(dialog->CarpetaBack(), backup);
    EXPECT_EQ(Text(dialog, "Label1(1)"), backup_texts::BackupMade(backup));
    EXPECT_EQ(QString::fromStdString(Text(dialog, "Label1(1)")).size(), 266 + static_cast<int>(backup.size()));
    EXPECT_EQ(Text(dialog, "LabelFin"), std::string(81, ' ') + "Se han eliminado todos los archivos inutiles." + std::string(4, ' '));
    EXPECT_THAT(Text(dialog, "LabelTime(0)"), testing::StartsWith("Inicio : "));
    EXPECT_THAT(Text(dialog, "LabelTime(1)"), testing::StartsWith("Final :  "));
    EXPECT_GT(Text(dialog, "LabelTime(0)").size(), std::string("Inicio : ").size());
    EXPECT_EQ(Text(dialog, "LabelTotal"), "Tiempo total: " + std::to_string(dialog->TiempoTotal()) + " seg.");
    EXPECT_THAT(Shown(dialog), ElementsAre("Back", "cmdSalir", "LabelFin", "LabelTotal", "Label1(1)", "LabelTime(0)",
                                           "LabelTime(1)", "Label1(0)"));
    // The auto-sized labels grew to their texts.
    EXPECT_GT(In(dialog, "LabelTime(0)")->width(), 1275 / 15 / 2);

    // The backup holds everything; the project keeps only what was held open.
    for (const char* file : {"Proyecto_Back/a.wav", "Proyecto_Back/Sub/b.wav", "Proyecto_Back/Sub/b.hdp", "Proyecto_Back/notes.txt"})
        EXPECT_TRUE(Exists(file)) << file;
    EXPECT_FALSE(Exists("Proyecto/a.wav"));
    EXPECT_FALSE(Exists("Proyecto/Sub/b.hdp"));
    EXPECT_TRUE(Exists("Proyecto/Sub/b.wav"));
    EXPECT_EQ(main->findChild<QListWidget*>("lstResto")->count(), 1);

    // The pointer was busy over the dialog during the copy only.
    ASSERT_GE(ui.pointers.size(), 2u);
    const auto& busy = ui.pointers[ui.pointers.size() - 2];
    EXPECT_EQ(busy.pointer, platform::MousePointer::Hourglass);
    EXPECT_EQ(busy.window, static_cast<platform::WindowHandle>(dialog->winId()));
    EXPECT_EQ(ui.pointers.back().pointer, platform::MousePointer::Default);

    In<QPushButton>(dialog, "cmdSalir")->click();
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(BackupDialog, SiKeepsATakeWrittenToAfterItWasCopied) {
    Search();
    CopyBack* dialog = PressDelete();
    // A program writes to a take after the copy ends and before the deletion starts.
    ui.onPointer = [&](platform::MousePointer pointer) {
        if (pointer != platform::MousePointer::Default || !Exists("Proyecto_Back/a.wav")) return;
        std::FILE* take = std::fopen((place / "Proyecto/a.wav").c_str(), "a");
        std::fputs(" y mas", take);
        std::fclose(take);
        ui.onPointer = nullptr;
    };
    In<QPushButton>(dialog, "cmdOpcion(0)")->click();
    ASSERT_EQ(ui.onPointer, nullptr) << "the copy never ended";
    EXPECT_TRUE(Exists("Proyecto/a.wav"));
    EXPECT_FALSE(Exists("Proyecto/Sub/b.wav"));
    EXPECT_THAT(Listed("lstResto"), ElementsAre(place / "Proyecto/a.wav"));
}

TEST_F(BackupDialog, NoDeletesWithoutACopyAndLeavesNoButton) {
    FileHolder holder({place / "Proyecto/Sub/b.wav"}, FileHolder::Way::Reading);
    Search();
    CopyBack* dialog = PressDelete();
    In<QPushButton>(dialog, "cmdOpcion(1)")->click();
    EXPECT_THAT(Shown(dialog), ElementsAre("Back", "Label1(0)"));
    for (const char* button : {"cmdOpcion(0)", "cmdOpcion(1)", "cmdOpcion(2)"}) EXPECT_FALSE(In(dialog, button)->isEnabled());
    EXPECT_FALSE(Exists("Proyecto_Back"));
    EXPECT_FALSE(Exists("Proyecto/a.wav"));
    EXPECT_TRUE(Exists("Proyecto/Sub/b.wav"));
    EXPECT_TRUE(Exists("Proyecto/notes.txt"));
}

TEST_F(BackupDialog, CancelClosesAndReopeningStartsAgain) {
    Search();
    CopyBack* first = PressDelete();
    EXPECT_EQ(PressDelete(), first); // open already: shown as it is
    In<QPushButton>(first, "cmdOpcion(2)")->click();
    EXPECT_FALSE(first->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Exists("Proyecto/a.wav"));
    EXPECT_FALSE(Exists("Proyecto_Back"));

    CopyBack* second = PressDelete();
    EXPECT_THAT(Shown(second), ElementsAre("Back", "FrameA", "cmdOpcion(0)", "cmdOpcion(1)", "cmdOpcion(2)", "Label1(0)"));
    In<QPushButton>(second, "cmdOpcion(1)")->click();
    EXPECT_EQ(PressDelete(), second);
    EXPECT_THAT(Shown(second), ElementsAre("Back", "Label1(0)")); // not loaded again
}

TEST_F(BackupDialog, FailedBackupDeletesNothing) {
    place.File("Proyecto_Back", "a file where the backup folder should go");
    Search();
    CopyBack* dialog = PressDelete();
    In<QPushButton>(dialog, "cmdOpcion(0)")->click();
    EXPECT_THAT(Text(dialog, "Label1(1)"), testing::HasSubstr("No se ha podido crear la Carpeta de seguridad " + project + "_Back"));
    EXPECT_EQ(Text(dialog, "LabelFin"), "No se ha borrado ningún archivo.");
    EXPECT_TRUE(In(dialog, "cmdSalir")->isVisibleTo(dialog));
    for (const char* file : {"Proyecto/a.wav", "Proyecto/Sub/b.wav", "Proyecto/Sub/b.hdp"}) EXPECT_TRUE(Exists(file)) << file;
    EXPECT_EQ(main->findChild<QListWidget*>("lstResto")->count(), 0);
}

TEST_F(BackupDialog, BackupIsOfTheSearchedFolderNotOfTheEditedPathBox) {
    Search();
    TempFolder elsewhere;
    elsewhere.File("other.wav");
    main->findChild<QLineEdit*>("txtPath")->setText(QString::fromStdString(elsewhere.Path()));
    CopyBack* dialog = PressDelete();
    In<QPushButton>(dialog, "cmdOpcion(0)")->click();
    EXPECT_EQ(dialog->CarpetaBack(), project + "_Back");
    EXPECT_TRUE(Exists("Proyecto_Back/a.wav"));
    EXPECT_FALSE(platform::PathExists(elsewhere.Path() + "_Back"));
}

TEST_F(BackupDialog, SearchedFolderWithATrailingSeparatorCannotHoldItsOwnBackup) {
    ui.chosenFolder = project + "/";
    main->findChild<QPushButton*>("cmdBrowserFolder")->click();
    CopyBack* dialog = PressDelete();
    In<QPushButton>(dialog, "cmdOpcion(0)")->click();
    EXPECT_EQ(dialog->CarpetaBack(), project + "/_Back");
    EXPECT_THAT(Text(dialog, "Label1(1)"), testing::HasSubstr("No se ha podido crear"));
    EXPECT_FALSE(Exists("Proyecto/_Back"));
    EXPECT_TRUE(Exists("Proyecto/a.wav"));
}

TEST_F(BackupDialog, FolderChosenDuringASearchIsIgnoredAndSiDeletesOnlyWhatWasCopied) {
    place.File("Otro/c.wav");
    place.File("Otro/Sub/d.wav");
    place.File("Otro/Sub/d.hdp");
    const std::vector<std::string> files = {"Proyecto/a.wav", "Proyecto/Sub/b.wav", "Proyecto/Sub/b.hdp",
                                            "Proyecto/notes.txt", "Otro/c.wav", "Otro/Sub/d.wav", "Otro/Sub/d.hdp"};
    bool chosen = false;
    ui.onPump = [&] {
        if (chosen) return;
        chosen = true;
        ui.chosenFolder = place / "Otro";
        main->findChild<QPushButton*>("cmdBrowserFolder")->click();
    };
    Search();
    ui.onPump = nullptr;
    ASSERT_TRUE(chosen);
    EXPECT_EQ(ui.chooserCalls.size(), 1u); // the folder button did nothing during the search
    EXPECT_EQ(main->findChild<QLineEdit*>("txtPath")->text().toStdString(), project);

    CopyBack* dialog = PressDelete();
    ASSERT_NE(dialog, nullptr);
    In<QPushButton>(dialog, "cmdOpcion(0)")->click();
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
        QPointer<CopyBack> dialog = PressDelete();
        ASSERT_FALSE(dialog.isNull());
        if (c.answer) In<QPushButton>(dialog, c.answer)->click();
        place.File("Proyecto/a.wav"); // deleted by "NO"; found again by the new search

        Search();
        EXPECT_EQ(!dialog.isNull() && dialog->isVisible(), c.staysOpen);
        EXPECT_TRUE(Exists("Proyecto/a.wav"));
        EXPECT_FALSE(Exists("Proyecto_Back"));

        // The delete button asks afresh for the new search, and that dialog stays.
        if (!c.staysOpen) {
            QPointer<CopyBack> fresh = PressDelete();
            EXPECT_NE(fresh, dialog);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ASSERT_FALSE(fresh.isNull());
            EXPECT_TRUE(fresh->isVisible());
            EXPECT_THAT(Shown(fresh), ElementsAre("Back", "FrameA", "cmdOpcion(0)", "cmdOpcion(1)", "cmdOpcion(2)", "Label1(0)"));
        }
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == "CopyBack") widget->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(BackupDialog, SiAndNoDoNothingWhileASearchRuns) {
    Search();
    QPointer<CopyBack> dialog;
    ui.onPump = [&] {
        if (!dialog.isNull()) return;
        dialog = CopyBack::Open(*main, ui); // as if it were opened during the search
        In<QPushButton>(dialog, "cmdOpcion(0)")->click();
        In<QPushButton>(dialog, "cmdOpcion(1)")->click();
    };
    Search();
    ui.onPump = nullptr;
    ASSERT_FALSE(dialog.isNull());
    EXPECT_THAT(Shown(dialog), ElementsAre("Back", "FrameA", "cmdOpcion(0)", "cmdOpcion(1)", "cmdOpcion(2)", "Label1(0)"));
    for (const char* button : {"cmdOpcion(0)", "cmdOpcion(1)", "cmdOpcion(2)"}) EXPECT_TRUE(In(dialog, button)->isEnabled());
    EXPECT_FALSE(Exists("Proyecto_Back"));
    EXPECT_TRUE(Exists("Proyecto/a.wav"));

    // Once the search has ended, the same dialog answers.
    In<QPushButton>(dialog, "cmdOpcion(0)")->click();
    EXPECT_TRUE(Exists("Proyecto_Back/a.wav"));
    EXPECT_FALSE(Exists("Proyecto/a.wav"));
}

TEST_F(BackupDialog, ChoicesAfterTheMainWindowClosedDeleteNothing) {
    Search();
    CopyBack* dialog = PressDelete();
    main->close(); // the dialog stays open
    EXPECT_TRUE(dialog->isVisible());
    In<QPushButton>(dialog, "cmdOpcion(0)")->click();
    EXPECT_THAT(Text(dialog, "Label1(1)"), testing::HasSubstr("no se ha copiado ni borrado"));
    EXPECT_TRUE(Exists("Proyecto/a.wav"));
    EXPECT_FALSE(Exists("Proyecto_Back"));

    delete main; // gone altogether
    main = nullptr;
    In<QPushButton>(dialog, "cmdOpcion(1)")->click();
    EXPECT_TRUE(Exists("Proyecto/a.wav"));
}

} // namespace
