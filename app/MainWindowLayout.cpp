/*
 * Describes the main window as data: a table of controls and a window design that MainWindowDesign
 * hands to the window system. Each row gives a control's kind, container, caption, tooltip, tag,
 * starting enabled state and check value, picture, position and size in twips, and tab position. A
 * control with an empty container sits on the window itself, and the others are placed within
 * their container, as chkTipos(0) at 225, 360 inside Frame2. frmMain finds each control by the
 * name in the first column, so renaming a row breaks that lookup.
 */
#include "app/MainWindowLayout.h"

namespace app {
namespace {

using platform::ControlRow;

// Shared by both CheckRuta boxes. cFind_EndSearch reads CheckRutaResult to list bare file names
// instead of full paths.
constexpr const char* kSoloNombreTip = "Si no se activa, muestra ruta completa.";
// Shared by Frame2 and its four format boxes. Each box's tag begins with a semicolon because
// BuscarProyecto appends the tags of the ticked boxes, in index order, to the base pattern list.
// With FLAC and OGG ticked, the pattern becomes
// *.wav;*.h2;*.hdp;*.cue;*.flac;*.hf2;*.hfp;*.ogg;*.hg2;*.hgp.
constexpr const char* kFormatosTip =
    "Activar los que se quieran incluir en el borrado, se borran tambien los archivos asociados a esta extensión.";

using K = platform::ControlKind;
// These are short names for the value column. Only chkSearchSubDir starts ticked. Form_Load reads
// that value to turn on the search of subfolders, and cmdNuevaBusqueda ticks it again on reset, so
// both agree with this table.
constexpr platform::CheckValue kClear = platform::CheckValue::Unchecked;
// In the enabled column only cmdStop starts disabled: cFind_InitSearch enables it when a search
// begins and cFind_EndSearch disables it again. Rows run in stacking order, which is why the
// chkTipos rows appear as 2, 1, 0, 3, while frmMain takes each index from its name.
constexpr platform::CheckValue kTicked = platform::CheckValue::Checked;

// clang-format off
constexpr ControlRow kControls[] = {
//   name                 kind         container       text                                    tooltip                                   tag                      enabled value   picture              left  top   width height tab
    {"CheckRutaResto",    K::CheckBox, "",             "Solo nombre.ext",                      kSoloNombreTip,                           "",                      true,  kClear,  "",                  3195, 5130, 1635, 285,  20},
    {"CheckRutaResult",   K::CheckBox, "",             "Solo nombre.ext",                      kSoloNombreTip,                           "",                      true,  kClear,  "",                  3240, 2520, 1500, 285,  19},
    {"cmdSalir",          K::Button,   "",             "Salir",                                "",                                       "",                      true,  kClear,  "",                  270,  8145, 825,  555,  16},
    {"Frame2",            K::Frame,    "",             "Otros archivos y asociados",           kFormatosTip,                             "",                      true,  kClear,  "",                  4725, 1395, 3435, 870,  11},
    {"chkTipos(2)",       K::CheckBox, "Frame2",       "MP3",                                  kFormatosTip,                             ";*.mp3;*.hm2;*.hmp",    true,  kClear,  "",                  1845, 360,  690,  285,  15},
    {"chkTipos(1)",       K::CheckBox, "Frame2",       "AIFF",                                 kFormatosTip,                             ";*.aif;*.ha2;*.hap",    true,  kClear,  "",                  1035, 360,  645,  285,  14},
    {"chkTipos(0)",       K::CheckBox, "Frame2",       "FLAC",                                 kFormatosTip,                             ";*.flac;*.hf2;*.hfp",   true,  kClear,  "",                  225,  360,  735,  285,  13},
    {"chkTipos(3)",       K::CheckBox, "Frame2",       "OGG",                                  kFormatosTip,                             ";*.ogg;*.hg2;*.hgp",    true,  kClear,  "",                  2655, 360,  690,  285,  12},
    {"Frame",             K::Frame,    "",             "Archivos que quedan en el proyecto. ", "",                                       "",                      true,  kClear,  "",                  135,  5175, 8340, 2715, 10},
    {"lstResto",          K::ListBox,  "Frame",        "",                                     "Archivos que se utilizan en proyecto",  "",                      true,  kClear,  "",                  180,  270,  7980, 2205, 18},
    {"Frame1(1)",         K::Frame,    "",             "Archivos del proyecto. ",              "",                                       "",                      true,  kClear,  "",                  135,  2565, 8340, 2460, 6},
    {"lstResult",         K::ListBox,  "Frame1(1)",    "",                                     "Todos los archivos del proyecto",       "",                      true,  kClear,  "",                  180,  270,  7980, 2010, 7},
    {"Frame1(0)",         K::Frame,    "",             "Datos de búsqueda.",                   "",                                       "",                      true,  kClear,  "",                  135,  45,   8325, 2415, 0},
    {"Picture1(0)",       K::Panel,    "Frame1(0)",    "",                                     "",                                       "",                      true,  kClear,  "",                  135,  180,  8130, 2160, 1},
    {"cmdNuevaBusqueda",  K::Button,   "Picture1(0)",  "Reset",                                "Resetea todo, para nueva busqueda.",    "",                      true,  kClear,  "",                  6480, 180,  1410, 420,  21},
    {"chkAsociados",      K::CheckBox, "Picture1(0)",  "Incluir H2,HDP utilizados",            "Si se activa, borra tambien archivos H2 y HDP, de los wav utilizados.", "", true, kClear, "",       2250, 1125, 2130, 330,  17},
    {"cmdBorrado",        K::Button,   "Picture1(0)",  "Borrar archivos no utilizados",        "Pulsar para borrar no utilizados",      "",                      true,  kClear,  "",                  90,   1530, 1590, 555,  9},
    {"cmdStop",           K::Button,   "Picture1(0)",  "Detener busqueda",                     "Pulsar para detener busqueda",          "",                      false, kClear,  "",                  2295, 1530, 1680, 555,  8},
    {"cmdBrowserFolder",  K::Button,   "Picture1(0)",  "Seleccionar la carpeta del proyecto",  "Pulsar para asignar carpeta de proyecto", "",                    true,  kClear,  "",                  1035, 180,  2865, 420,  5},
    {"txtPath",           K::TextBox,  "Picture1(0)",  "",                                     "Ruta del proyecto",                     "",                      true,  kClear,  "",                  120,  720,  7725, 375,  4},
    {"chkSearchSubDir",   K::CheckBox, "Picture1(0)",  "Buscar en Subcarpetas.",               "Si se activa, busca tambien en subcarpetas.", "",                true,  kTicked, "",                  135,  1170, 2040, 255,  2},
    {"Label1(0)",         K::AutoSizeLabel, "Picture1(0)", "Buscar en :",                      "",                                       "",                      true,  kClear,  "",                  120,  225,  810,  195,  3},
    {"Image1",            K::Image,    "",             "",                                     "",                                       "",                      true,  kClear,  "imagen.jpg",        1485, 7965, 6480, 930,  -1},
};
// clang-format on

constexpr platform::WindowDesign kDesign = {
    .name = "frmMain",
    .caption = "            Módulo para borrar archivos no utilizados en Proyectos de Samplitude.",
    .clientWidth = 8595,
    .clientHeight = 9000,
    .border = platform::WindowBorder::FixedToolWindow,
    .placement = platform::WindowPlacement::SystemDefault,
    .picture = "fondo.jpg", // 1280 × 1024 pixels, of which the client area shows the top-left corner
    .controls = kControls,
};

} // namespace

// The design is a namespace-scope constant, so the reference stays valid for the whole run.
// frmMain::Form_Initialize passes it to CreateWindow and then looks up each control by its name.
const platform::WindowDesign& MainWindowDesign() { return kDesign; }

} // namespace app
