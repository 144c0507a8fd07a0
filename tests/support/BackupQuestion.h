#pragma once

// What the backup dialog shows while it asks, written out as the user reads it, for the tests of
// the dialog on every system.

#include <string>
#include <vector>

namespace testing_support {

inline const std::string kBackupQuestion =
    std::string(104, ' ') + "Los archivos que se van a borrar son irrecuperables." + std::string(9, ' ') +
    "Quieres hacer una copia de seguridad antes del borrado ?" + std::string(5, ' ') + "O bien cancelar la operación.";

// The dialog's controls that are shown while it asks.
inline const std::vector<std::string> kAsking = {"Back",         "FrameA",       "cmdOpcion(0)",
                                                 "cmdOpcion(1)", "cmdOpcion(2)", "Label1(0)"};

} // namespace testing_support
