#include "files/file_errors.h"

#include "core/format.h"

#include <cerrno>
#include <string>

using namespace core;

namespace files {

std::string_view FileErrorReason(FileError error) {
    switch (error) {
    case FileError::None:
        return {};
    case FileError::NotFound:
        return "fichier introuvable";
    case FileError::DirectoryNotFound:
        return "répertoire introuvable";
    case FileError::PermissionDenied:
        return "permission refusée";
    case FileError::DiskFull:
        return "disque plein";
    case FileError::IsDirectory:
        return "c'est un répertoire";
    case FileError::NotRegularFile:
        return "ce n'est pas un fichier ordinaire";
    case FileError::ReadOnlyDisk:
        return "disque protégé en écriture";
    case FileError::ReadFailed:
        return "erreur de lecture";
    case FileError::WriteFailed:
        return "erreur d'écriture";
    case FileError::TooLarge:
    case FileError::NoMeasurements:
    case FileError::WrongFormat:
        return {};
    case FileError::OutOfMemory:
        return "Mémoire insuffisante !";
    }
    return {};
}

FileError ErrorFromErrno(int errnum, bool writing) {
    switch (errnum) {
    case ENOENT:
    case ENOTDIR:
        return writing ? FileError::DirectoryNotFound : FileError::NotFound;
    case EACCES:
    case EPERM:
        return FileError::PermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return FileError::DiskFull;
    case EISDIR:
        return FileError::IsDirectory;
    case EROFS:
        return FileError::ReadOnlyDisk;
    case ENXIO:
    case ENODEV:
        return FileError::NotRegularFile;
    default:
        return writing ? FileError::WriteFailed : FileError::ReadFailed;
    }
}

Unexpected FileFailure(std::string_view fileName, FileError error) {
    if (error == FileError::OutOfMemory) return Unexpected(error, std::string(FileErrorReason(error)));
    return Unexpected(error, KeepTildes(fileName) + " : " + std::string(FileErrorReason(error)));
}

Unexpected NoMeasurementsIn(std::string_view fileName) {
    return Unexpected(FileError::NoMeasurements, "aucune mesure dans « " + KeepTildes(fileName) + " »");
}

} // namespace files
