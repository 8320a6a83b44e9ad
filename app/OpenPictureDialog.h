#pragma once
// The open-picture dialog: Qt's own file dialog (the same on every desktop,
// and one that tests can drive) with a preview of the picture under the
// cursor beside the list.
#include <QFileDialog>

class QLabel;

class TOpenPictureDialog : public QFileDialog {
  Q_OBJECT
 public:
  explicit TOpenPictureDialog(QWidget* parent = nullptr);

  // Shows the dialog modally in the folder of the file chosen last, else in
  // imageFolder, else in the home folder. Returns the chosen file, or an
  // empty string when the user cancels.
  QString Execute(const QString& imageFolder);
  // The folder Execute opens on, of those that exist.
  static QString StartFolder(const QString& lastChosen, const QString& imageFolder);

  QLabel* Preview() const { return preview_; }

 protected:
  void done(int result) override;

 private:
  void showPreview(const QString& path);
  QLabel* preview_ = nullptr;
  QString lastChosen_;
};
