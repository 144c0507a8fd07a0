#pragma once

#include "app/ControlTable.h"

#include <span>

namespace cleanup {

// The backup dialog's design: caption, client size in twips, and every control in stacking
// order within its container.
inline constexpr const char* kBackupCaption = "Copia de seguridad del Proyecto";
inline constexpr int kBackupClientWidthTwips = 5235;
inline constexpr int kBackupClientHeightTwips = 4665;

std::span<const app::ControlRow> BackupDialogControls();

} // namespace cleanup
