#pragma once

#include "platform/CleanupFolder.h"

#include <string>

// The texts of the backup dialog. Their runs of spaces are part of them: at the labels' width
// they push the next sentence onto a new line.
namespace backup_texts {

inline std::string Spaces(std::size_t count) { return std::string(count, ' '); }

inline std::string Question() {
    return Spaces(104) + "Los archivos que se van a borrar son irrecuperables." + Spaces(9) +
           "Quieres hacer una copia de seguridad antes del borrado ?" + Spaces(5) + "O bien cancelar la operación.";
}

inline std::string Copying() {
    return Spaces(12) + "Se estan copiando las carpetas...." + Spaces(18) + "El tiempo de espera depende del tamaño" +
           Spaces(27) + "y número de archivos" + Spaces(2);
}

inline std::string BackupMade(const std::string& backupFolder) {
    return Spaces(103) + "Se ha creado una Carpeta de seguridad con los archivos" + Spaces(32) + "que se han borrado." +
           Spaces(31) + "La nueva Carpeta se llama:" + Spaces(1) + backupFolder;
}

inline std::string Deleted() { return Spaces(81) + "Se han eliminado todos los archivos inutiles." + Spaces(4); }

inline std::string Start(const std::string& timeOfDay) { return "Inicio : " + timeOfDay; }
inline std::string End(const std::string& timeOfDay) { return "Final :  " + timeOfDay; }
inline std::string Total(std::int32_t seconds) { return "Tiempo total: " + std::to_string(seconds) + " seg."; }

// The copy's progress while it runs, its figures already in the user's number format.
inline std::string Progress(const std::string& filesDone, const std::string& filesTotal, const std::string& bytesDone,
                            const std::string& bytesTotal) {
    return "Copiados " + filesDone + " de " + filesTotal + " archivos, " + bytesDone + " de " + bytesTotal;
}

// When the backup could not be made, nothing is deleted and the dialog says why.
inline std::string BackupFailed(const std::string& backupFolder, const std::string& reason) {
    return "No se ha podido crear la Carpeta de seguridad " + backupFolder + " (" + reason +
           "). Los archivos ya copiados se quedan en ella.";
}
inline std::string NothingDeleted() { return "No se ha borrado ningún archivo."; }
// When nothing may be deleted in the searched folder at all, the dialog says why, one sentence for
// each reason, and neither copies nor deletes.
inline std::string FolderRefused(platform::FolderLimit limit) {
    const std::string start = "No se borra nada en esta carpeta: ";
    switch (limit) {
    case platform::FolderLimit::None: return "";
    case platform::FolderLimit::Replaced: return start + "otra carpeta ha ocupado su lugar desde la búsqueda.";
    case platform::FolderLimit::SystemFolder: return start + "es una carpeta del sistema o la carpeta personal de un usuario.";
    case platform::FolderLimit::NetworkShare:
        return start + "está en una unidad de red, y los programas de otros equipos pueden estar usando sus archivos.";
    case platform::FolderLimit::AnotherView:
        return start + "sus archivos se ven también desde otro montaje, y no se puede saber qué programas los usan.";
    }
    return "";
}
inline std::string MainWindowGone() {
    return "La ventana principal se ha cerrado: no se ha copiado ni borrado ningún archivo.";
}

} // namespace backup_texts
