/*
 * Holds the shared image folder and the helpers that check, normalise and create it.
 */
#include "settings/ImageFolder.h"

#include <QDir>

#include "platform/FileSave.h"
#include "platform/PathText.h"

QString ImageFolder;

QString ImageFolderFromDirectory(const QString& directory) {
  // "/home/a" becomes "/home/a/", while "/" stays as it is.
  return directory.endsWith('/') ? directory : directory + '/';
}

bool AcceptChosenDirectory(const QString& directory, QString* error) {
  return CheckImageFolder(directory, error);
}

void CreateMissingImageFolder(const QString& folder) {
  if (folder.isEmpty() || !IsFaithfulPath(folder) || !QDir::isAbsolutePath(folder)) return;
  // mkpath also creates missing parent folders.
  if (!QDir(folder).exists()) QDir().mkpath(folder);
}
