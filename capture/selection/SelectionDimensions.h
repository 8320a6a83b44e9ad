#pragma once
// The dialog that asks for the width and height of a fixed-size selection.
// OK ends with modal result 1; Cancel and the window system's close command
// with 2. The pop-up menu of the edits and spin buttons chooses the step.
#include <QDialog>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class TUpDown;

class TSelectionDimensionForm : public QDialog {
  Q_OBJECT
 public:
  explicit TSelectionDimensionForm(QWidget* parent = nullptr);

  QGroupBox* GroupBox1;
  QLabel* Label1;
  QLineEdit* edWidth;
  TUpDown* UpDown1;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  TUpDown* UpDown2;
  QLineEdit* EdHeight;
  QLabel* Label2;
  QMenu* PopupMenu1;
  QMenu* Increment1;
  QAction* N11;
  QAction* N51;
  QAction* N101;
  QAction* N201;
  QAction* N401;
  QAction* N501;
  QAction* N1001;
  QWidget* Panel1;

  void N11Click() { SetIncrement(1); }
  void N51Click() { SetIncrement(5); }
  void N101Click() { SetIncrement(10); }
  void N201Click() { SetIncrement(20); }
  void N401Click() { SetIncrement(40); }
  void N501Click() { SetIncrement(50); }
  void N1001Click() { SetIncrement(100); }

 public slots:
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void createPopupMenu();
  // The step of both spin buttons; the menu's check mark shows it.
  void SetIncrement(int step);
};
