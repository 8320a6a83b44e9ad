#pragma once
#include <QString>

// The folder images are saved into: empty when none was chosen, otherwise an
// absolute path ending with '/'. Shared by the main window and the
// configuration window; read from and written to the registry value "Pasta".
extern QString ImageFolder;

// The image folder for a directory chosen in a folder dialog: the path with
// one trailing '/' (the root folder stays "/").
QString ImageFolderFromDirectory(const QString& directory);
