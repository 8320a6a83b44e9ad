#pragma once
#include <QDialog>

// The image-folder configuration window.
class TFormConfig : public QDialog {
  Q_OBJECT
 public:
  explicit TFormConfig(QWidget* parent = nullptr);
};

extern TFormConfig* FormConfig;
