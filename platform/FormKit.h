#pragma once
// The small kit the fixed-size dialogs are built with: their window kind,
// their modal results, and labels and buttons placed at fixed positions.
// Header-only: the quick command line never builds a dialog.
#include <QDialog>
#include <QLabel>
#include <QPushButton>

// Modal results, as the forms' OK and Cancel give them.
constexpr int kModalOk = 1;
constexpr int kModalCancel = 2;

// A dialog of one size that only the title bar's close button decorates, in
// the forms' 11-pixel font.
inline void SetUpFixedDialog(QDialog* dialog, const QString& objectName, const QString& title, QSize size) {
  dialog->setObjectName(objectName);
  dialog->setWindowTitle(title);
  dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint);
  QFont font = dialog->font();
  font.setPixelSize(11);
  dialog->setFont(font);
  dialog->setFixedSize(size);
}

// A label at (x, y), sized to its text.
inline QLabel* FormLabel(QWidget* parent, const QString& name, const QString& text, int x, int y) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->move(x, y);
  label->adjustSize();
  return label;
}

inline QPushButton* FormButton(QWidget* parent, const QString& name, const QString& text, QRect geometry) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setGeometry(geometry);
  return button;
}
