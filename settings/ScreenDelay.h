#pragma once
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "settings/FolderDialog.h"

// The image-folder configuration window. The folder box and the folder dialog
// are public: the main window fills the box before showing the window, and the
// save commands reuse the dialog as their folder prompt.
class TFormConfig : public QDialog {
  Q_OBJECT
 public:
  explicit TFormConfig(QWidget* parent = nullptr);

  QLabel* Label2;
  QLineEdit* sPasta;     // disabled: shows the folder, the user cannot type
  QPushButton* BitBtn1;  // "Fechar"
  QPushButton* bPasta;   // "Pasta": choose the folder
  QLabel* Label1;        // capture delay, hidden and unused
  QLineEdit* edScreenDelay;
  QSpinBox* UpDown1;
  TFolderDialog* sFolder;

  void FormActivate();
  void bPastaClick();
  void BitBtn1Click();

 public slots:
  // The window system's close command cancels (modal result 2).
  void reject() override;

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
};

extern TFormConfig* FormConfig;
