#pragma once

// A small window with one control of each kind that takes input, for the tests of each window
// system's side of the control interfaces.

#include "platform/WindowDesign.h"

namespace testing_support {

using ProbeKind = platform::ControlKind;

// clang-format off
inline constexpr platform::ControlRow kProbeControls[] = {
//   name       kind                  container text      tooltip tag    enabled value                            picture left  top   width height tab
    {"box",     ProbeKind::CheckBox,      "",       "Caja",   "",     ";*.x", true,   platform::CheckValue::Unchecked, "",     0,    0,    1500, 285,  1},
    {"button",  ProbeKind::Button,        "",       "Botón",  "",     "",     true,   platform::CheckValue::Unchecked, "",     0,    300,  1500, 420,  0},
    {"frame",   ProbeKind::Frame,         "",       "Marco",  "",     "",     true,   platform::CheckValue::Unchecked, "",     0,    750,  3000, 1500, -1},
    {"path",    ProbeKind::TextBox,       "frame",  "",       "",     "",     true,   platform::CheckValue::Unchecked, "",     150,  300,  2700, 375,  2},
    {"list",    ProbeKind::ListBox,       "frame",  "",       "",     "",     true,   platform::CheckValue::Unchecked, "",     150,  750,  2700, 600,  3},
    {"sized",   ProbeKind::AutoSizeLabel, "",       "",       "",     "",     true,   platform::CheckValue::Unchecked, "",     0,    2400, 180,  195,  -1},
    {"wrapped", ProbeKind::Label,         "",       "",       "",     "",     true,   platform::CheckValue::Unchecked, "",     0,    2700, 4425, 1005, -1},
};
// clang-format on

inline constexpr platform::WindowDesign kProbeDesign = {
    .name = "probe",
    .caption = "Ventana de prueba",
    .clientWidth = 4500,
    .clientHeight = 3900,
    .border = platform::WindowBorder::FixedSingle,
    .placement = platform::WindowPlacement::CentredOnScreen,
    .picture = "",
    .controls = kProbeControls,
};

} // namespace testing_support
