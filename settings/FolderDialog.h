#pragma once
#include <QObject>
#include <QString>

class QWidget;

// Folder chooser over Qt's own directory dialog (Qt's widget rather than the
// desktop's native one, so it looks and behaves the same everywhere and can be
// driven from tests). Modal; remembers the folder chosen last.
class TFolderDialog : public QObject {
  Q_OBJECT
 public:
  explicit TFolderDialog(QWidget* parent = nullptr);

  // Shows the dialog modally. True when the user confirmed a folder: then
  // Directory() is that folder's absolute path (no trailing '/' except for the
  // root folder). On cancel Directory() is left as it was.
  bool Execute();

  // The folder chosen last; empty until one has been chosen.
  QString Directory() const { return directory_; }

  // The folder the dialog opens on (shown selected with its contents listed).
  // Empty: the folder chosen last, else the dialog's own default.
  void SetStartFolder(const QString& folder) { startFolder_ = folder; }
  QString StartFolder() const { return startFolder_; }

 private:
  QWidget* parentWidget_;
  QString directory_;
  QString startFolder_;
};
