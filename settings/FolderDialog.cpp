/*
 * Runs a modal folder-only file dialog and keeps the confirmed path for the next call.
 */
#include "settings/FolderDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QWidget>

// The widget is stored as well because QObject::parent() would return it only as a QObject, while
// the dialog needs a QWidget parent.
TFolderDialog::TFolderDialog(QWidget* parent) : QObject(parent), parentWidget_(parent) {
  setObjectName("sFolder");
}

bool TFolderDialog::Execute() {
  QFileDialog dialog(parentWidget_);
  dialog.setObjectName("sFolderDialog");
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  const QString start = !startFolder_.isEmpty() ? startFolder_ : directory_;
  if (!start.isEmpty()) dialog.setDirectory(start);
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  // A confirmed choice without a usable path gives an empty text.
  directory_ = chosen.isEmpty() ? QString() : QDir::cleanPath(chosen.first());
  // True is returned even when directory_ ended up empty, so callers must still check the path.
  return true;
}
