#pragma once

#include "platform/WindowDesign.h"

namespace app {

// The backup dialog's client size at design, in twips, which its load keeps.
inline constexpr int kBackupClientWidthTwips = 5235;
inline constexpr int kBackupClientHeightTwips = 4665;

// The backup dialog's design: a fixed single-border window centred on the screen, with every
// control in stacking order within its container.
const platform::WindowDesign& BackupDialogDesign();

} // namespace app
