#pragma once

#include "app/ControlTable.h"

#include <span>

namespace cleanup {

// The backup dialog's design: caption, client size and outer size in twips, and every control
// in stacking order within its container.
inline constexpr const char* kBackupCaption = "Copia de seguridad del Proyecto";
inline constexpr int kBackupClientWidthTwips = 5235;
inline constexpr int kBackupClientHeightTwips = 4665;
inline constexpr int kBackupOuterWidthTwips = 5325;
inline constexpr int kBackupOuterHeightTwips = 4965;

std::span<const app::ControlRow> BackupDialogControls();

} // namespace cleanup
