/*
 * Holds the backup dialog's design as constant data: one window description that points at a table
 * of controls, which BackupDialogDesign hands out. Each row names its container, and each
 * container's row comes before the rows inside it. Positions are in twips relative to that
 * container, so the three buttons sit inside FrameA, which sits inside Back, while LabelCopy, with
 * no container, sits on the window itself. Label1(1) and Label1(0) share one rectangle but have
 * different backgrounds, and Label1(1), listed first, lies above. The Tab values put CANCELAR
 * first among the buttons, then NO, then SI.
 */
#include "app/BackupDialogLayout.h"

namespace app {
namespace {

using platform::ControlRow;
using K = platform::ControlKind;
// No control here is a check box, so every row's value column holds the unchecked value.
constexpr platform::CheckValue kNone = platform::CheckValue::Unchecked;
// These name the values of the visible column: cmdSalir and LabelFin start hidden, and the
// dialog's code shows them once the user has answered.
constexpr bool kShown = true;
constexpr bool kHidden = false;

// clang-format off
constexpr ControlRow kControls[] = {
//   name             kind              container text        tooltip                            tag  enabled value  picture left  top   width height tab visible  background
    {"Back",          K::Frame,         "",       "",         "",                                "",  true,   kNone, "",     135,  90,   4965, 4200,  0, kShown,  ""},
    {"FrameA",        K::Frame,         "Back",   "",         "",                                "",  true,   kNone, "",     225,  1350, 4425, 780,   5, kShown,  ""},
    {"cmdOpcion(0)",  K::Button,        "FrameA", "SI",       "Hace copia y borrado.",           "",  true,   kNone, "",     90,   225,  1200, 420,   8, kShown,  ""},
    {"cmdOpcion(1)",  K::Button,        "FrameA", "NO",       "No hace copia pero si borrado.",  "",  true,   kNone, "",     1665, 225,  1200, 420,   7, kShown,  ""},
    {"cmdOpcion(2)",  K::Button,        "FrameA", "CANCELAR", "Cancela copia y borrado.",        "",  true,   kNone, "",     3105, 225,  1200, 420,   6, kShown,  ""},
    {"cmdSalir",      K::Button,        "Back",   "Salir",    "",                                "",  true,   kNone, "",     3780, 2250, 825,  375,   4, kHidden, ""},
    {"LabelFin",      K::Label,         "Back",   "",         "",                                "",  true,   kNone, "",     675,  3240, 3525, 690,  12, kHidden, "#C0FFC0"},
    {"LabelTotal",    K::AutoSizeLabel, "Back",   "",         "",                                "",  true,   kNone, "",     270,  2835, 360,  195,  11, kShown,  ""},
    {"Label1(1)",     K::Label,         "Back",   "",         "",                                "",  true,   kNone, "",     180,  270,  4425, 1005,  9, kShown,  "#C0FFFF"},
    {"LabelTime(0)",  K::AutoSizeLabel, "Back",   "",         "",                                "",  true,   kNone, "",     270,  2250, 1275, 195,   3, kShown,  ""},
    {"LabelTime(1)",  K::AutoSizeLabel, "Back",   "",         "",                                "",  true,   kNone, "",     270,  2520, 180,  195,   2, kShown,  ""},
    {"Label1(0)",     K::Label,         "Back",   "",         "",                                "",  true,   kNone, "",     180,  270,  4425, 1005,  1, kShown,  "#FFE0C0"},
    {"LabelCopy",     K::Label,         "",       "",         "",                                "",  true,   kNone, "",     270,  3285, 1455, 240,  10, kShown,  ""},
};
// clang-format on

constexpr platform::WindowDesign kDesign = {
    .name = "CopyBack",
    .caption = "Copia de seguridad del Proyecto",
    .clientWidth = kBackupClientWidthTwips,
    .clientHeight = kBackupClientHeightTwips,
    .border = platform::WindowBorder::FixedSingle,
    .placement = platform::WindowPlacement::CentredOnScreen,
    .picture = "",
    .controls = kControls,
};

} // namespace

// Returns a reference to a constant that lives for the whole program, so callers may keep it.
const platform::WindowDesign& BackupDialogDesign() { return kDesign; }

} // namespace app
