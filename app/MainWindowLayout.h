#pragma once

#include "app/ControlTable.h"

#include <span>

namespace app {

// The main window's design: its caption, client size in twips, and every control in stacking
// order within its container.
inline constexpr const char* kMainWindowCaption =
    "            Módulo para borrar archivos no utilizados en Proyectos de Samplitude.";
inline constexpr int kMainClientWidthTwips = 8595;
inline constexpr int kMainClientHeightTwips = 9000;
inline constexpr const char* kMainBackgroundPicture = ":/frmMain/fondo.jpg";

std::span<const ControlRow> MainWindowControls();

} // namespace app
