// The main window as the Qt toolkit builds it from its design table.

#include "app/frmMain.h"
#include "gui/QtServices.h"

#include <QApplication>
#include <QImage>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// One row of the expected design: the control's name, its Qt class, its parent, what it shows and
// where it sits when the window is first built.
struct Expected {
    const char* name;
    // Checked with inherits(), so a subclass of the named class also passes; rows naming "QWidget"
    // are also held to that exact class in the test below.
    const char* kind;
    // The objectName of the direct parent widget the control must be created in.
    const char* container;
    const char* text;
    const char* tooltip;
    // Read back from the widget's dynamic "Tag" property; it is empty where the design gives none.
    const char* tag;
    const char* state;            // "ticked", "unticked", "disabled" or ""
    // The checks divide these by 15 to get pixels; a width of -1 skips the size check for a
    // control sized to its text.
    int left, top, width, height; // twips
};

// The tooltip shared by both check boxes that show only the file name.
constexpr const char* kSolo = "Si no se activa, muestra ruta completa.";
// The tooltip shared by the file-type frame and each of its four check boxes.
constexpr const char* kTipos =
    "Activar los que se quieran incluir en el borrado, se borran tambien los archivos asociados a esta extensión.";

// In stacking order within each container, as the design lists them.
const Expected kDesign[] = {
    {"CheckRutaResto", "QCheckBox", "frmMain", "Solo nombre.ext", kSolo, "", "unticked", 3195, 5130, 1635, 285},
    {"CheckRutaResult", "QCheckBox", "frmMain", "Solo nombre.ext", kSolo, "", "unticked", 3240, 2520, 1500, 285},
    {"cmdSalir", "QPushButton", "frmMain", "Salir", "", "", "", 270, 8145, 825, 555},
    {"Frame2", "QGroupBox", "frmMain", "Otros archivos y asociados", kTipos, "", "", 4725, 1395, 3435, 870},
    {"chkTipos(2)", "QCheckBox", "Frame2", "MP3", kTipos, ";*.mp3;*.hm2;*.hmp", "unticked", 1845, 360, 690, 285},
    {"chkTipos(1)", "QCheckBox", "Frame2", "AIFF", kTipos, ";*.aif;*.ha2;*.hap", "unticked", 1035, 360, 645, 285},
    {"chkTipos(0)", "QCheckBox", "Frame2", "FLAC", kTipos, ";*.flac;*.hf2;*.hfp", "unticked", 225, 360, 735, 285},
    {"chkTipos(3)", "QCheckBox", "Frame2", "OGG", kTipos, ";*.ogg;*.hg2;*.hgp", "unticked", 2655, 360, 690, 285},
    {"Frame", "QGroupBox", "frmMain", "Archivos que quedan en el proyecto. ", "", "", "", 135, 5175, 8340, 2715},
    {"lstResto", "QListWidget", "Frame", "", "Archivos que se utilizan en proyecto", "", "", 180, 270, 7980, 2205},
    {"Frame1(1)", "QGroupBox", "frmMain", "Archivos del proyecto. ", "", "", "", 135, 2565, 8340, 2460},
    {"lstResult", "QListWidget", "Frame1(1)", "", "Todos los archivos del proyecto", "", "", 180, 270, 7980, 2010},
    {"Frame1(0)", "QGroupBox", "frmMain", "Datos de búsqueda.", "", "", "", 135, 45, 8325, 2415},
    {"Picture1(0)", "QWidget", "Frame1(0)", "", "", "", "", 135, 180, 8130, 2160},
    {"cmdNuevaBusqueda", "QPushButton", "Picture1(0)", "Reset", "Resetea todo, para nueva busqueda.", "", "", 6480, 180,
     1410, 420},
    {"chkAsociados", "QCheckBox", "Picture1(0)", "Incluir H2,HDP utilizados",
     "Si se activa, borra tambien archivos H2 y HDP, de los wav utilizados.", "", "unticked", 2250, 1125, 2130, 330},
    {"cmdBorrado", "QPushButton", "Picture1(0)", "Borrar archivos no utilizados", "Pulsar para borrar no utilizados",
     "", "", 90, 1530, 1590, 555},
    {"cmdStop", "QPushButton", "Picture1(0)", "Detener busqueda", "Pulsar para detener busqueda", "", "disabled", 2295,
     1530, 1680, 555},
    {"cmdBrowserFolder", "QPushButton", "Picture1(0)", "Seleccionar la carpeta del proyecto",
     "Pulsar para asignar carpeta de proyecto", "", "", 1035, 180, 2865, 420},
    {"txtPath", "QLineEdit", "Picture1(0)", "", "Ruta del proyecto", "", "", 120, 720, 7725, 375},
    {"chkSearchSubDir", "QCheckBox", "Picture1(0)", "Buscar en Subcarpetas.",
     "Si se activa, busca tambien en subcarpetas.", "", "ticked", 135, 1170, 2040, 255},
    {"Label1(0)", "QLabel", "Picture1(0)", "Buscar en :", "", "", "", 120, 225, -1, -1}, // sized to its text
    {"Image1", "QLabel", "frmMain", "", "", "", "", 1485, 7965, 6480, 930},
};

// Reads the visible caption the way each class stores it: title() for a group box and text() for
// the others. Any other class, such as a list or a plain QWidget, yields an empty string, which
// matches the empty text in its row.
QString TextOf(QWidget* widget) {
    if (auto* box = qobject_cast<QCheckBox*>(widget)) return box->text();
    if (auto* button = qobject_cast<QPushButton*>(widget)) return button->text();
    if (auto* frame = qobject_cast<QGroupBox*>(widget)) return frame->title();
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    return {};
}

// Builds a fresh main window for each test through frmMain::Create without showing it; tests that
// need focus or the shown size call Show themselves.
class MainWindowLayout : public ::testing::Test {
protected:
    // Declared before main, so the services exist before the window is built from them and outlive
    // it, since members are destroyed in reverse order.
    testing_support::QtServices qt;
    std::shared_ptr<frmMain> main = frmMain::Create(qt.services);
    // The Qt widget behind the window's form; every lookup below searches its children.
    QWidget& window = platform::WidgetOf(main->Form());

    // findChild searches recursively, so controls nested inside frames and inside the picture
    // container are found by name alone; it returns null for an unknown name.
    QWidget* Control(const char* name) { return window.findChild<QWidget*>(name); }
};

TEST_F(MainWindowLayout, EveryControlIsAsDesigned) {
    for (const Expected& row : kDesign) {
        SCOPED_TRACE(row.name);
        QWidget* control = Control(row.name);
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(control->inherits(row.kind)) << control->metaObject()->className();
        // inherits() would accept any subclass, so the plain picture container must also be
        // exactly a QWidget and not, for example, a group box.
        if (std::string(row.kind) == "QWidget") {
            EXPECT_STREQ(control->metaObject()->className(), "QWidget");
        }
        // Only the direct parent counts, so a control placed one level too deep or too shallow
        // fails even when findChild finds it.
        EXPECT_EQ(control->parentWidget()->objectName().toStdString(), row.container);
        EXPECT_EQ(TextOf(control).toStdString(), row.text);
        EXPECT_EQ(control->toolTip().toStdString(), row.tooltip);
        EXPECT_EQ(control->property("Tag").toString().toStdString(), row.tag);
        // Only rows marked "disabled" may start disabled; every other control must start enabled.
        EXPECT_EQ(control->isEnabled(), std::string(row.state) != "disabled");
        // Check boxes also carry their starting tick; rows marked "unticked" and "disabled" both
        // expect Qt::Unchecked.
        if (auto* box = qobject_cast<QCheckBox*>(control)) {
            EXPECT_EQ(box->checkState(), std::string(row.state) == "ticked" ? Qt::Checked : Qt::Unchecked);
        }
        // Twips become pixels by integer division by 15: CheckRutaResto at 3195, 5130 lands at
        // (213, 342).
        EXPECT_EQ(control->pos(), QPoint(row.left / 15, row.top / 15));
        // Label1(0) has -1 here, so only its position is checked.
        if (row.width >= 0) {
            EXPECT_EQ(control->size(), QSize(row.width / 15, row.height / 15));
        }
        // isHidden reports the widget's own flag, so this holds even though the window has not
        // been shown.
        EXPECT_FALSE(control->isHidden());
    }
    // The picture fills the label's design size: 6480/15 = 432 and 930/15 = 62.
    EXPECT_EQ(qobject_cast<QLabel*>(Control("Image1"))->pixmap().size(), QSize(432, 62));
    EXPECT_TRUE(qobject_cast<QLineEdit*>(Control("txtPath"))->text().isEmpty());
    EXPECT_EQ(qobject_cast<QListWidget*>(Control("lstResult"))->count(), 0);
    EXPECT_EQ(qobject_cast<QListWidget*>(Control("lstResto"))->count(), 0);
}

// Every pair of rows that share a container is compared, so a control listed earlier in kDesign
// must come later in its parent's child list than every control listed after it.
TEST_F(MainWindowLayout, EarlierControlsLieAboveLaterOnesInTheirContainer) {
    for (std::size_t upper = 0; upper < std::size(kDesign); ++upper) {
        for (std::size_t lower = upper + 1; lower < std::size(kDesign); ++lower) {
            // Stacking only matters among siblings, so pairs from different containers are
            // skipped.
            if (std::string(kDesign[upper].container) != kDesign[lower].container) continue;
            QWidget* above = Control(kDesign[upper].name);
            QWidget* below = Control(kDesign[lower].name);
            const QObjectList& siblings = above->parentWidget()->children();
            // Children are painted in list order, so the one later in the list lies on top.
            EXPECT_GT(siblings.indexOf(above), siblings.indexOf(below))
                << kDesign[upper].name << " over " << kDesign[lower].name;
        }
    }
}

// Walks Qt's focus chain from the first expected control and records only widgets that accept Tab
// focus, so frames, labels and the picture container leave no names.
TEST_F(MainWindowLayout, TabOrderFollowsTheDesign) {
    const std::vector<std::string> expected = {
        "chkSearchSubDir", "txtPath",         "cmdBrowserFolder", "lstResult",       "cmdStop",  "cmdBorrado",
        "chkTipos(3)",     "chkTipos(0)",     "chkTipos(1)",      "chkTipos(2)",     "cmdSalir", "chkAsociados",
        "lstResto",        "CheckRutaResult", "CheckRutaResto",   "cmdNuevaBusqueda"};
    std::vector<std::string> chain;
    QWidget* widget = Control(expected.front().c_str());
    do {
        if (widget->focusPolicy() & Qt::TabFocus) chain.push_back(widget->objectName().toStdString());
        widget = widget->nextInFocusChain();
    } while (widget != Control(expected.front().c_str()) && chain.size() < 40);
    EXPECT_EQ(chain, expected);
}

// The asserts stop the test if the offscreen platform leaves the window inactive or without a
// focus widget, before the name is compared.
TEST_F(MainWindowLayout, FocusStartsAtTheFirstControlOfTheTabOrder) {
    main->Show();
    QCoreApplication::processEvents(); // the window system's activation arrives as an event
    ASSERT_TRUE(window.isActiveWindow());
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), "chkSearchSubDir");
}

TEST_F(MainWindowLayout, ClientAreaKeepsItsDesignSizeOnceShown) {
    main->Show();
    QCoreApplication::processEvents();
    // The design's client size of 8595 × 9000 twips gives 573 × 600 pixels.
    EXPECT_EQ(window.geometry().size(), QSize(8595 / 15, 9000 / 15));
    // Equal minimum and maximum sizes keep the window from being resized.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
}

TEST_F(MainWindowLayout, WindowIsAFixedToolWindowWithItsCaption) {
    EXPECT_EQ(window.windowTitle().toStdString(),
              "            Módulo para borrar archivos no utilizados en Proyectos de Samplitude.");
    // The same 573 × 600 as the shown client area, checked here without showing the window.
    EXPECT_EQ(window.size(), QSize(573, 600));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    // Qt::Tool rather than Qt::Window, and the two hints below must be absent from its flags.
    EXPECT_EQ(window.windowType(), Qt::Tool);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
}

// Compares the grabbed window with the stored picture at the same coordinates, so a picture that
// was scaled or shifted from the top-left corner changes these pixels.
TEST_F(MainWindowLayout, BackgroundPictureShowsUnscaledBetweenTheControls) {
    const QImage picture(":/pictures/fondo.jpg");
    // The picture is larger than the 573 × 600 window, so when drawn unscaled it is cut off at the
    // window's edges.
    ASSERT_EQ(picture.size(), QSize(1280, 1024));
    const QImage shown = window.grab().toImage();
    // Below "Salir" and left of the image: no control covers these points.
    for (const QPoint point : {QPoint(5, 595), QPoint(90, 598), QPoint(570, 560)}) {
        SCOPED_TRACE(point.x());
        // name() gives #rrggbb, so only the colour is compared and alpha is ignored.
        EXPECT_EQ(QColor(shown.pixel(point)).name(), QColor(picture.pixel(point)).name());
    }
}

} // namespace
