#pragma once

#include "platform/CleanupFolder.h"
#include "platform/FolderCopy.h"

#include <cstdint>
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

// What a cleanup did, by either answer, its figures already in the user's formats: the files
// deleted, the room they freed and the files that remain in the project. The first sentence says
// that every unused file went only when it is so. It starts on the label's first line, where the
// deleted text alone starts on its second, to leave the account two lines below it.
inline std::string CleanupDone(bool everyUnusedFileDeleted, const std::string& deletedFiles,
                               const std::string& bytesFreed, const std::string& remainingFiles) {
    const std::string outcome = everyUnusedFileDeleted ? "Se han eliminado todos los archivos inutiles."
                                                       : "Quedan archivos inutiles sin eliminar.";
    return outcome + Spaces(60) + "Borrados: " + deletedFiles + " (" + bytesFreed + "). Quedan: " + remainingFiles +
           ".";
}

// Why unused files were kept, as a message: one line for each reason that kept any, with its count
// already in the user's format.
inline std::string KeptUnusedHeading(const std::string& count) {
    return "No se han borrado " + count +
           " de los archivos que no se utilizaban. Siguen en la lista de archivos que "
           "quedan en el proyecto.";
}
inline std::string KeptUnusedReason(platform::Removal reason, const std::string& count) {
    switch (reason) {
    case platform::Removal::InUse: return "Abiertos por otro programa al ir a borrarlos: " + count;
    case platform::Removal::Unjudgeable: return "Sin poder saber si otro programa los utiliza: " + count;
    case platform::Removal::NotBackedUp: return "Cambiados durante o después de la copia de seguridad: " + count;
    case platform::Removal::Refused: return "El sistema no ha permitido borrarlos: " + count;
    case platform::Removal::Deleted:
    case platform::Removal::Gone: break;
    }
    return {};
}

inline std::string Start(const std::string& timeOfDay) { return "Inicio : " + timeOfDay; }
inline std::string End(const std::string& timeOfDay) { return "Final :  " + timeOfDay; }
inline std::string Total(std::int32_t seconds) { return "Tiempo total: " + std::to_string(seconds) + " seg."; }

// The copy's progress while it runs, its figures already in the user's number format.
inline std::string Progress(const std::string& filesDone, const std::string& filesTotal, const std::string& bytesDone,
                            const std::string& bytesTotal) {
    return "Copiados " + filesDone + " de " + filesTotal + " archivos, " + bytesDone + " de " + bytesTotal;
}

// What went wrong first in a copy, as the user reads it: the path it concerns, then why.
inline std::string CopyFailureText(const platform::CopyFailure& failure) {
    using platform::CopyProblem;
    std::string why;
    switch (failure.problem) {
    case CopyProblem::None: return "";
    case CopyProblem::NoProjectFolder: return "no se ha indicado la carpeta del proyecto";
    case CopyProblem::BackupInsideProject:
        why = "la carpeta de seguridad quedaría dentro de la carpeta del proyecto";
        break;
    case CopyProblem::MovedDuringCopy: why = "la carpeta se ha movido durante la copia"; break;
    case CopyProblem::ChangedDuringCopy: why = "ha cambiado durante la copia"; break;
    case CopyProblem::SameFileAsProject:
        why = "es el mismo archivo que el del proyecto (un enlace duro), no una copia";
        break;
    case CopyProblem::ProjectFolder: why = "es una carpeta del proyecto, no una copia"; break;
    case CopyProblem::LinkNotCopied: why = "no se puede copiar el enlace"; break;
    case CopyProblem::NoSpace: why = "no queda espacio en el disco"; break;
    case CopyProblem::TooBig: why = "el archivo es demasiado grande para el disco"; break;
    case CopyProblem::AccessDenied: why = "permiso denegado"; break;
    case CopyProblem::ReadOnlyDisk: why = "el disco es de solo lectura"; break;
    case CopyProblem::NotFound: why = "no existe"; break;
    case CopyProblem::NotAFolder: why = "no es una carpeta"; break;
    case CopyProblem::FolderInTheWay: why = "ya existe una carpeta con ese nombre"; break;
    case CopyProblem::DiskError: why = "error de lectura o escritura en el disco"; break;
    case CopyProblem::PathTooLong: why = "la ruta es demasiado larga"; break;
    case CopyProblem::IsLink: why = "es un enlace simbólico"; break;
    case CopyProblem::TooManyOpen: why = "demasiados archivos abiertos"; break;
    case CopyProblem::InUse: why = "otro programa lo tiene abierto"; break;
    case CopyProblem::System: why = "error del sistema " + std::to_string(failure.systemError); break;
    }
    return failure.path.empty() ? why : failure.path + ": " + why;
}

// An incomplete copy takes away the files it copied; those it could not are said to stay.
inline std::string CopiedFilesLeft(bool filesLeft) {
    return filesLeft ? " Algunos archivos ya copiados no se han podido quitar de ella." : "";
}

// When the backup could not be made, nothing is deleted and the dialog says why, once.
inline std::string BackupFailed(const std::string& reason, bool filesLeft) {
    return "No se ha podido crear la Carpeta de seguridad: " + reason + "." + CopiedFilesLeft(filesLeft);
}
// The room that the backup needs and the room free on its disk, already in the window's units.
inline std::string NoRoom(const std::string& needed, const std::string& available) {
    return "No hay sitio para la Carpeta de seguridad: la copia necesita " + needed + " y en el disco quedan " +
           available + " libres. No se ha copiado ningún archivo.";
}
// The close box during the copy: it stops once the file being copied is done.
inline std::string Stopping() { return "Deteniendo la copia al acabar el archivo que se está copiando..."; }
// Below it, the label of the outcome says that nothing was deleted.
inline std::string CopyStopped(bool filesLeft) {
    return std::string("Copia interrumpida.") +
           (filesLeft ? " Algunos archivos ya copiados no se han podido quitar de la Carpeta de seguridad."
                      : " Se han quitado de la Carpeta de seguridad los archivos que la copia había añadido.");
}
// The close box pressed as the copy ended, too late to stop it: the backup is complete, and below
// it the label of the outcome says that nothing was deleted.
inline std::string CopyEndedBeforeStop(const std::string& backupFolder) {
    return "La copia ya había terminado al detenerla." + Spaces(20) +
           "La Carpeta de seguridad está completa y se llama:" + Spaces(1) + backupFolder;
}
inline std::string NothingDeleted() { return "No se ha borrado ningún archivo."; }
// When nothing may be deleted in the searched folder at all, the dialog says why, one sentence for
// each reason, and neither copies nor deletes.
inline std::string FolderRefused(platform::FolderLimit limit) {
    const std::string start = "No se borra nada en esta carpeta: ";
    switch (limit) {
    case platform::FolderLimit::None: return "";
    case platform::FolderLimit::Replaced: return start + "otra carpeta ha ocupado su lugar desde la búsqueda.";
    case platform::FolderLimit::SystemFolder:
        return start + "es una carpeta del sistema, la de los usuarios o la carpeta personal de uno.";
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
