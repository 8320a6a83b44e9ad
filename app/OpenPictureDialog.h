#pragma once
// The open-picture dialog: Qt's own file dialog (the same on every desktop,
// and one that tests can drive) with a preview of the picture under the
// cursor beside the list.
#include <QFileDialog>
#include <atomic>
#include <memory>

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
  // The file whose preview is shown or being prepared.
  QString PreviewPath() const { return previewPath_; }
  // Whether a preview is still being decoded.
  bool PreviewPending() const { return previewPending_; }

  ~TOpenPictureDialog() override;

 protected:
  void done(int result) override;

 private:
  void showPreview(const QString& path);
  void cancelPreview();
  QLabel* preview_ = nullptr;
  QString previewPath_;
  bool previewPending_ = false;
  // Each preview is decoded on a thread of its own; a newer choice cancels
  // the older, whose result is then dropped.
  std::shared_ptr<std::atomic<bool>> previewCancel_;
  quint64 previewGeneration_ = 0;
  QString lastChosen_;
};
