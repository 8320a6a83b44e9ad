#pragma once
#include <QString>

// The folder images are saved into: empty when none was chosen, otherwise an
// absolute path ending with '/'. Shared by the main window and the
// configuration window; read from and written to the registry value "Pasta".
extern QString ImageFolder;

// The image folder for a directory chosen in a folder dialog: the path with
// one trailing '/' (the root folder stays "/").
QString ImageFolderFromDirectory(const QString& directory);

// Whether directory, as a folder dialog returned it, may become the image
// folder: it must name an existing folder by exactly that text (a folder
// whose name is not valid in the file-name encoding comes back as a
// look-alike name). Otherwise false with *error saying why.
bool AcceptChosenDirectory(const QString& directory, QString* error);

// At start-up: creates the stored image folder when it is missing, but only
// when the stored text is a usable absolute path; a text that cannot name a
// folder (a NUL, a replacement character, a relative path) creates nothing.
// A failure to create it is ignored (saving reports it).
void CreateMissingImageFolder(const QString& folder);
