// The backup-and-delete dialog through its real Qt widgets: what only a real widget shows, its
// design's geometry and colours, its focus, the wrapping of its texts and the painting of the
// copy's progress. Its behaviour is tested on the recording fake (BackupDialogControllerTest).

#include "app/frmMain.h"
#include "app/BackupTexts.h"
#include "app/CopyBack.h"
#include "gui/QtServices.h"
#include "platform/FileUse.h"
#include "platform/qt/SpacedTextLabel.h"
#include "support/BackupQuestion.h"
#include "support/PacedCopy.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {

using testing::ElementsAre;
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
    }

    QWidget& Main() { return platform::WidgetOf(main->Form()); }
    void Search() {
        qt.ui.chosenFolder = project;
        Main().findChild<QPushButton*>("cmdBrowserFolder")->click();
    }
    // Presses the delete button of the main window and returns the dialog's window that it opened.
    QWidget* PressDelete() {
        Main().findChild<QPushButton*>("cmdBorrado")->click();
        const std::shared_ptr<CopyBack> dialog = opened.lock();
        return dialog ? &platform::WidgetOf(dialog->Form()) : nullptr;
    }

    template <typename Widget = QWidget>
    Widget* In(QWidget* dialog, const char* name) {
        auto* control = dialog->findChild<Widget*>(name);
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    std::string Text(QWidget* dialog, const char* name) { return In<QLabel>(dialog, name)->text().toStdString(); }
    // What the user can see: the shown controls of the dialog.
    std::vector<std::string> Shown(QWidget* dialog) {
        std::vector<std::string> names;
        for (const char* name : {"Back", "FrameA", "cmdOpcion(0)", "cmdOpcion(1)", "cmdOpcion(2)", "cmdSalir",
                                 "LabelFin", "LabelTotal", "Label1(1)", "LabelTime(0)", "LabelTime(1)", "Label1(0)"})
            if (In(dialog, name)->isVisibleTo(dialog)) names.push_back(name);
        return names;
    }
    bool Exists(const std::string& relative) { return platform::PathExists(place / relative); }

    TempFolder place;
    std::string project;
    testing_support::QtServices qt;
    std::weak_ptr<CopyBack> opened;
    std::shared_ptr<frmMain> main =
        frmMain::Create(qt.services, [this](frmMain& window) { opened = CopyBack::Open(window); });
};

TEST_F(BackupDialog, OpensAskingWithItsDesign) {
    Search();
    QWidget* dialog = PressDelete();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->parentWidget(), nullptr);
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Copia de seguridad del Proyecto");
    // The client area keeps its design size once shown; the window system adds its frame.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->geometry().size(), QSize(5235 / 15, 4665 / 15));
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    EXPECT_EQ(Shown(dialog), testing_support::kAsking);
    EXPECT_EQ(Text(dialog, "Label1(0)"), testing_support::kBackupQuestion);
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
    QWidget* dialog = PressDelete();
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
    for (const char* file : {"Proyecto/a.wav", "Proyecto/Sub/b.wav", "Proyecto/Sub/b.hdp"})
        EXPECT_TRUE(Exists(file)) << file;
}

TEST_F(BackupDialog, TheDeleteButtonForgetsASearchWhoseListsTheChooserCleared) {
    Search();
    QWidget* asking = PressDelete();
    ASSERT_NE(asking, nullptr);
    qt.ui.chosenFolder.clear(); // the user cancels the folder chooser
    Main().findChild<QPushButton*>("cmdBrowserFolder")->click();
    EXPECT_FALSE(asking->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(PressDelete(), nullptr);
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(widget->objectName() == "CopyBack" && widget->isVisible());
    for (const char* file : {"Proyecto/a.wav", "Proyecto/Sub/b.wav", "Proyecto/Sub/b.hdp"})
        EXPECT_TRUE(Exists(file)) << file;
}

TEST_F(BackupDialog, TextsBreakIntoTheirSentences) {
    Search();
    QWidget* dialog = PressDelete();
    const struct {
        const char* label;
        std::string text;
        std::vector<const char*> sentences; // each starts a line of its own
    } cases[] = {
        {"Label1(0)", backup_texts::Question(), {"Los archivos", "Quieres hacer", "O bien cancelar"}},
        {"Label1(1)",
         backup_texts::BackupMade("/home/sonido/Proyectos/Grabación_Back"),
         {"Se ha creado", "que se han borrado.", "La nueva Carpeta se llama:"}},
        {"LabelFin", backup_texts::Copying(), {"Se estan copiando", "El tiempo de espera", "y número de archivos"}},
        {"Label1(1)",
         backup_texts::CopyEndedBeforeStop("/home/sonido/Proyectos/Grabación_Back"),
         {"La copia ya", "La Carpeta de seguridad"}},
        // The account after a cleanup, at its widest figures, below the sentence and inside the label.
        {"LabelFin",
         backup_texts::CleanupDone(true, "1.234.567", "999,99 MB", "1.234.567"),
         {"Se han eliminado", "Borrados:"}},
        {"LabelFin",
         backup_texts::CleanupDone(false, "1.234.567", "999,99 MB", "1.234.567"),
         {"Quedan archivos", "Borrados:"}},
    };
    for (const auto& c : cases) {
        auto* label = In<platform::SpacedTextLabel>(dialog, c.label);
        label->setText(QString::fromStdString(c.text));
        const QStringList lines = label->Lines();
        const std::string shown = lines.join('|').toStdString();
        ASSERT_GE(lines.size(), 2) << shown;
        EXPECT_TRUE(lines[0].trimmed().isEmpty() || c.sentences.size() >= 2) << shown;
        for (const char* sentence : c.sentences) {
            EXPECT_TRUE(std::any_of(
                lines.begin(), lines.end(),
                [&](const QString& line) { return line.trimmed().startsWith(QString::fromUtf8(sentence)); }))
                << sentence << " in " << shown;
        }
        for (const QString& line : lines)
            EXPECT_LE(label->fontMetrics().horizontalAdvance(line), label->contentsRect().width());
        EXPECT_LE(lines.size() * label->fontMetrics().lineSpacing(), label->contentsRect().height() + 2) << shown;
        EXPECT_EQ(lines.join(QString()).remove(u' '), QString::fromStdString(c.text).remove(u' ')); // nothing lost
    }
}

TEST_F(BackupDialog, TimeAndTotalLabelsGrowToTheirTexts) {
    Search();
    QWidget* dialog = PressDelete();
    In<QPushButton>(dialog, "cmdOpcion(0)")->click();
    for (const char* name : {"LabelTime(0)", "LabelTime(1)", "LabelTotal"}) {
        SCOPED_TRACE(name);
        auto* label = In<QLabel>(dialog, name);
        ASSERT_FALSE(label->text().isEmpty());
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
        EXPECT_EQ(label->x(), 270 / 15);
    }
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

// The copy runs while both windows answer the window system: a timer runs and the progress is
// painted; the main window's reset button is inert and its close box refused; the dialog's close
// box stops the copy.
TEST_F(BackupDialog, CopyIsPaintedWithItsProgressWhileBothWindowsAnswer) {
    const std::string big(8 << 20, 'a');
    place.File("Proyecto/Sub/long.wav", big);
    const std::vector<std::string> files = {"a.wav", "Sub/b.wav", "Sub/b.hdp", "notes.txt", "Sub/long.wav"};
    Search();
    QWidget* dialog = PressDelete();
    // The user can press "SI" only once the dialog is on the screen.
    for (int turn = 0; turn < 100 && !dialog->windowHandle()->isExposed(); ++turn) QCoreApplication::processEvents();
    ASSERT_TRUE(dialog->windowHandle()->isExposed());
    opened.lock()->SetProgressInterval(std::chrono::milliseconds(0));
    testing_support::PacedCopy paced;
    opened.lock()->CopyWith(paced.Copier());
    qt.ui.onPump = [&] {
        QCoreApplication::processEvents();
        paced.Pumped();
    };

    auto* backupMade = In<QLabel>(dialog, "Label1(1)");
    PaintRecorder recorder({In<QLabel>(dialog, "LabelFin"), In<QLabel>(dialog, "LabelTotal")}, [&] {
        return static_cast<int>(std::count_if(
            files.begin(), files.end(), [&](const std::string& file) { return Exists("Proyecto_Back/" + file); }));
    });
    // A timer and a click on the main window's reset button, both waiting when "SI" is pressed:
    // the timer runs during the copy, the click does nothing, and the main window stays.
    std::vector<bool> ranDuringTheCopy;
    bool mainWindowClosed = true;
    QTimer::singleShot(0, [&] {
        ranDuringTheCopy.push_back(opened.lock()->Copying() && !backupMade->isVisible());
        mainWindowClosed = Main().close();
    });
    auto* reset = Main().findChild<QPushButton*>("cmdNuevaBusqueda");
    QObject::connect(reset, &QPushButton::clicked, [&] { ranDuringTheCopy.push_back(false); });
    const QPointF centre = QRectF(reset->rect()).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(
            reset, new QMouseEvent(type, centre, reset->mapToGlobal(centre), Qt::LeftButton,
                                   type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier));

    In<QPushButton>(dialog, "cmdOpcion(0)")->click();
    const std::vector<PaintRecorder::Paint> paints = recorder.paints;
    qt.ui.onPump = nullptr;
    EXPECT_THAT(ranDuringTheCopy, ElementsAre(true));
    EXPECT_FALSE(mainWindowClosed);
    EXPECT_NE(main->Engine(), nullptr) << "the main window was closed";
    EXPECT_TRUE(reset->isEnabled());

    // The copying text was on the screen before the first file was copied.
    ASSERT_FALSE(paints.empty());
    EXPECT_EQ(paints.front().label, "LabelFin");
    EXPECT_EQ(paints.front().text, backup_texts::Copying());
    EXPECT_EQ(paints.front().filesInBackup, 0);
    // Then the progress, each figure painted while the backup held as many files, up to the whole.
    const std::string point = QLocale::system().decimalPoint().toStdString();
    std::vector<std::string> progress;
    for (const auto& paint : paints) {
        if (paint.label != "LabelTotal") continue;
        SCOPED_TRACE(paint.text);
        // A label painted again later may show a figure that the backup has passed since.
        int figure = -1;
        std::sscanf(paint.text.c_str(), "Copiados %d de 5 archivos, ", &figure);
        EXPECT_GE(figure, 0);
        EXPECT_LE(figure, paint.filesInBackup);
        EXPECT_THAT(paint.text, testing::EndsWith(" de 8" + point + "00 MB"));
        if (progress.empty() || progress.back() != paint.text) progress.push_back(paint.text);
    }
    ASSERT_GE(progress.size(), 6u);
    EXPECT_EQ(progress.front(), "Copiados 0 de 5 archivos, 0 bytes de 8" + point + "00 MB");
    EXPECT_EQ(progress.back(), "Copiados 5 de 5 archivos, 8" + point + "00 MB de 8" + point + "00 MB");
    // Afterwards the label carries the total time, as before.
    EXPECT_EQ(Text(dialog, "LabelTotal"), "Tiempo total: " + std::to_string(opened.lock()->TiempoTotal()) + " seg.");
    EXPECT_THAT(Text(dialog, "LabelFin"), testing::StartsWith("Se han eliminado todos los archivos inutiles." +
                                                              std::string(60, ' ') + "Borrados: 4 ("));
}

TEST_F(BackupDialog, CloseBoxDuringTheCopyStopsItAndTheDialogSaysSo) {
    Search();
    QWidget* dialog = PressDelete();
    opened.lock()->SetProgressInterval(std::chrono::milliseconds(0));
    testing_support::PacedCopy paced;
    opened.lock()->CopyWith(paced.Copier());
    bool closedAtOnce = true;
    qt.ui.onPump = [&] {
        QCoreApplication::processEvents();
        paced.Pumped();
        if (Text(dialog, "LabelTotal").rfind("Copiados 1 de", 0) == 0 && closedAtOnce) closedAtOnce = dialog->close();
    };
    In<QPushButton>(dialog, "cmdOpcion(0)")->click();
    qt.ui.onPump = nullptr;

    EXPECT_FALSE(closedAtOnce);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(Text(dialog, "Label1(1)"), backup_texts::CopyStopped(false));
    EXPECT_TRUE(In(dialog, "cmdSalir")->isVisible());
    for (const char* file : {"Proyecto/a.wav", "Proyecto/Sub/b.wav", "Proyecto/Sub/b.hdp"})
        EXPECT_TRUE(Exists(file)) << file;
    EXPECT_FALSE(Exists("Proyecto_Back"));
    EXPECT_TRUE(dialog->close());
}

} // namespace
