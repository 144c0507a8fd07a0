// The backup-and-delete dialog, driven through its real widgets from the main window.

#include "app/SpacedTextLabel.h"
#include "app/frmMain.h"
#include "cleanup/BackupTexts.h"
#include "cleanup/CopyBack.h"
#include "platform/FileUse.h"
#include "support/DeepFolder.h"
#include "support/FileHolder.h"
#include "support/RecordingUserInterface.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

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

TEST_F(BackupDialog, HardLinkInAnOldBackupFailsTheBackupAndDeletesNothing) {
    const std::string take = place.File("Proyecto/Sub/take.wav", "the only recording");
    place.Folder("Proyecto_Back/Sub");
    ASSERT_EQ(::link(take.c_str(), (place / "Proyecto_Back/Sub/take.wav").c_str()), 0);
    Search();
    CopyBack* dialog = PressDelete();
    In<QPushButton>(dialog, "cmdOpcion(0)")->click();
    EXPECT_THAT(Text(dialog, "Label1(1)"),
                testing::HasSubstr(place / "Proyecto_Back/Sub/take.wav" +
                                   ": es el mismo archivo que el del proyecto (un enlace duro), no una copia"));
    EXPECT_EQ(Text(dialog, "LabelFin"), "No se ha borrado ningún archivo.");
    std::ifstream file(take);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "the only recording");
    for (const char* kept : {"Proyecto/a.wav", "Proyecto/Sub/b.wav", "Proyecto/notes.txt"}) EXPECT_TRUE(Exists(kept)) << kept;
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
    In<QPushButton>(dialog, "cmdOpcion(0)")->click();
    ::setrlimit(RLIMIT_NOFILE, &limits);

    EXPECT_EQ(Text(dialog, "Label1(1)"), backup_texts::BackupMade(project + "_Back"));
    const std::string backedUp = project + "_Back" + deepest.substr(project.size()) + "/take.wav";
    EXPECT_TRUE(platform::PathExists(backedUp));
    EXPECT_FALSE(platform::PathExists(deepest + "/take.wav"));
    testing_support::RemoveDeepFolder(project, kDepth);
    testing_support::RemoveDeepFolder(project + "_Back", kDepth);
}

// What the dialog's labels showed each time they were painted, and how many of the project's
// files the backup held by then.
class PaintRecorder : public QObject {
public:
    struct Paint {
        std::string label;
        std::string text;
        int filesInBackup;
    };

    PaintRecorder(std::vector<QLabel*> labels, std::function<int()> filesInBackup)
        : filesInBackup_(std::move(filesInBackup)) {
        for (QLabel* label : labels) label->installEventFilter(this);
    }

    std::vector<Paint> paints;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto* label = static_cast<QLabel*>(watched);
            paints.push_back({label->objectName().toStdString(), label->text().toStdString(), filesInBackup_()});
        }
        return false;
    }

private:
    std::function<int()> filesInBackup_;
};

TEST_F(BackupDialog, CopyIsPaintedWithItsProgressAndNothingElseRunsMeanwhile) {
    const std::string big(8 << 20, 'a');
    place.File("Proyecto/Sub/long.wav", big);
    const std::vector<std::string> files = {"a.wav", "Sub/b.wav", "Sub/b.hdp", "notes.txt", "Sub/long.wav"};
    Search();
    CopyBack* dialog = PressDelete();
    // The user can press "SI" only once the dialog is on the screen.
    for (int turn = 0; turn < 100 && !dialog->windowHandle()->isExposed(); ++turn) QCoreApplication::processEvents();
    ASSERT_TRUE(dialog->windowHandle()->isExposed());
    dialog->SetProgressInterval(std::chrono::milliseconds(0));

    auto* backupMade = In<QLabel>(dialog, "Label1(1)");
    PaintRecorder recorder({In<QLabel>(dialog, "LabelFin"), In<QLabel>(dialog, "LabelTotal")}, [&] {
        return static_cast<int>(std::count_if(files.begin(), files.end(),
                                              [&](const std::string& file) { return Exists("Proyecto_Back/" + file); }));
    });
    // A timer and a click on the main window's reset button, both waiting when "SI" is pressed:
    // neither may run before the copy and the deletion are over.
    std::vector<bool> ranAfterTheCopy;
    QTimer::singleShot(0, [&] { ranAfterTheCopy.push_back(backupMade->isVisible()); });
    auto* reset = main->findChild<QPushButton*>("cmdNuevaBusqueda");
    QObject::connect(reset, &QPushButton::clicked, [&] { ranAfterTheCopy.push_back(backupMade->isVisible()); });
    const QPointF centre = QRectF(reset->rect()).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(reset, new QMouseEvent(type, centre, reset->mapToGlobal(centre), Qt::LeftButton,
                                                           type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                           Qt::NoModifier));

    In<QPushButton>(dialog, "cmdOpcion(0)")->click();
    const std::vector<PaintRecorder::Paint> paints = recorder.paints;
    QCoreApplication::processEvents();
    EXPECT_THAT(ranAfterTheCopy, ElementsAre(true, true));

    // The copying text was on the screen before the first file was copied.
    ASSERT_FALSE(paints.empty());
    EXPECT_EQ(paints.front().label, "LabelFin");
    EXPECT_EQ(paints.front().text, backup_texts::Copying());
    EXPECT_EQ(paints.front().filesInBackup, 0);
    // Then the progress, each figure painted as the backup reached it, up to the whole.
    const std::string point = QLocale::system().decimalPoint().toStdString();
    std::vector<std::string> progress;
    for (const auto& paint : paints) {
        if (paint.label != "LabelTotal") continue;
        SCOPED_TRACE(paint.text);
        EXPECT_THAT(paint.text, testing::StartsWith("Copiados " + std::to_string(paint.filesInBackup) + " de 5 archivos, "));
        EXPECT_THAT(paint.text, testing::EndsWith(" de 8" + point + "00 MB"));
        if (progress.empty() || progress.back() != paint.text) progress.push_back(paint.text);
    }
    ASSERT_GE(progress.size(), 6u);
    EXPECT_EQ(progress.front(), "Copiados 0 de 5 archivos, 0 bytes de 8" + point + "00 MB");
    EXPECT_EQ(progress.back(), "Copiados 5 de 5 archivos, 8" + point + "00 MB de 8" + point + "00 MB");
    // Afterwards the label carries the total time, as before.
    EXPECT_EQ(Text(dialog, "LabelTotal"), "Tiempo total: " + std::to_string(dialog->TiempoTotal()) + " seg.");
    EXPECT_EQ(Text(dialog, "LabelFin"), backup_texts::Deleted());
}

} // namespace
