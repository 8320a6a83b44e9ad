/*
 * Builds the size dialog in its constructor: two number edits with spin buttons, OK and Cancel,
 * and a shared pop-up menu for the step. A menu choice goes through its click method to
 * SetIncrement, which changes both spin buttons and the check mark together. The numbers stay in
 * the edits and spin buttons after the dialog ends.
 */
#include "capture/selection/SelectionDimensions.h"

#include <QActionGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "capture/selection/UpDown.h"
#include "platform/FormKit.h"
#include "platform/Screen.h"

TSelectionDimensionForm::TSelectionDimensionForm(QWidget* parent) : QDialog(parent) {
  SetUpFixedDialog(this, QStringLiteral("SelectionDimensionForm"), QStringLiteral("Selection Dimensions"),
                   QSize(242, 175));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, pal.color(QPalette::Base));
  setPalette(pal);
  setAutoFillBackground(true);

  GroupBox1 = new QGroupBox(QStringLiteral("Selection Dimensions"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(8, 8, 226, 128);

  // An edit box with its spin buttons at its right, edit's top-left at (x, y).
  const auto spinEdit = [this](const char* editName, const char* upDownName, int x, int y, TUpDown** upDown) {
    auto* edit = new QLineEdit(GroupBox1);
    edit->setObjectName(QLatin1String(editName));
    // The spin buttons adjoin the edit: an edit at x 8 ends at 64, where the 16-pixel buttons
    // begin.
    edit->setGeometry(x, y, 56, 21);
    *upDown = new TUpDown(edit, GroupBox1);
    (*upDown)->setObjectName(QLatin1String(upDownName));
    (*upDown)->setGeometry(x + 56, y, 16, 21);
    return edit;
  };
  Label1 = FormLabel(GroupBox1, QStringLiteral("Label1"), QStringLiteral("Width:"), 8, 25);
  edWidth = spinEdit("edWidth", "UpDown1", 8, 43, &UpDown1);
  Label2 = FormLabel(GroupBox1, QStringLiteral("Label2"), QStringLiteral("Height:"), 11, 76);
  EdHeight = spinEdit("EdHeight", "UpDown2", 11, 94, &UpDown2);

  for (TUpDown* u : {UpDown1, UpDown2}) {
    // The range comes before the position, since SetPosition clamps to it. SetRange itself writes
    // a 1 into the edit, which the 100 below then replaces.
    u->SetRange(1, 10000);
    u->SetIncrement(100);
    u->SetPosition(100);
  }

  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  // Uses the dialog's current size, so that must be set before: a height of 175 puts the panel at
  // 143.
  Panel1->setGeometry(0, height() - 32, width(), 32);
  OKBtn = FormButton(Panel1, QStringLiteral("OKBtn"), QStringLiteral("OK"), QRect(8, 3, 75, 25));
  OKBtn->setDefault(true);
  connect(OKBtn, &QPushButton::clicked, this, [this] { done(kModalOk); });
  CancelBtn = FormButton(Panel1, QStringLiteral("CancelBtn"), QStringLiteral("Cancel"), QRect(89, 4, 75, 25));
  connect(CancelBtn, &QPushButton::clicked, this, [this] { done(kModalCancel); });

  // Must follow the creation of the edits and spin buttons, because it connects their context menu
  // signals.
  createPopupMenu();
  edWidth->setFocus();
}

// The pop-up menu of the edits and spin buttons, choosing their step.
void TSelectionDimensionForm::createPopupMenu() {
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  Increment1 = PopupMenu1->addMenu(QStringLiteral("Increment"));
  Increment1->setObjectName(QStringLiteral("Increment1"));
  Increment1->menuAction()->setObjectName(QStringLiteral("Increment1"));
  auto* group = new QActionGroup(this);
  // Checking one step unchecks the others, which SetIncrement relies on.
  group->setExclusive(true);
  struct Item {
    // The address of the member to fill, so that the loop can create the action and store it for
    // SetIncrement.
    QAction** action;
    const char* name;
    const char* caption;
    void (TSelectionDimensionForm::*click)();
  };
  const Item items[] = {{&N11, "N11", "1", &TSelectionDimensionForm::N11Click},
                        {&N51, "N51", "5", &TSelectionDimensionForm::N51Click},
                        {&N101, "N101", "10", &TSelectionDimensionForm::N101Click},
                        {&N201, "N201", "20", &TSelectionDimensionForm::N201Click},
                        {&N401, "N401", "40", &TSelectionDimensionForm::N401Click},
                        {&N501, "N501", "50", &TSelectionDimensionForm::N501Click},
                        {&N1001, "N1001", "100", &TSelectionDimensionForm::N1001Click}};
  for (const Item& item : items) {
    QAction* a = Increment1->addAction(QString::fromLatin1(item.caption));
    a->setObjectName(QString::fromLatin1(item.name));
    a->setCheckable(true);
    group->addAction(a);
    // Qt emits triggered for a user's choice but not for setChecked, so the check mark set in
    // SetIncrement does not call back into it.
    connect(a, &QAction::triggered, this, item.click);
    *item.action = a;
  }
  // This sets only the mark, so it must agree with the increment given in the constructor.
  N1001->setChecked(true);  // the step the spin buttons start with

  for (QWidget* w : std::initializer_list<QWidget*>{edWidth, UpDown1, EdHeight, UpDown2}) {
    // This policy makes the widget send a signal instead of showing a menu of its own, such as the
    // edit's standard one.
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(w, &QWidget::customContextMenuRequested, this,
            [this, w](const QPoint& at) { PopupMenu1->popup(w->mapToGlobal(at)); });
  }
}

// Finds the menu entry by its caption, so the captions must stay plain numbers. A step without an
// entry still applies but leaves the mark where it was. The numbers in the edits do not change.
void TSelectionDimensionForm::SetIncrement(int step) {
  UpDown1->SetIncrement(step);
  UpDown2->SetIncrement(step);
  for (QAction* a : {N11, N51, N101, N201, N401, N501, N1001})
    if (a->text() == QString::number(step)) a->setChecked(true);
}

// Replaces QDialog's own result for a rejected dialog, so Escape and closing give the same code as
// Cancel.
void TSelectionDimensionForm::reject() { done(kModalCancel); }

void TSelectionDimensionForm::showEvent(QShowEvent* event) {
  // In the middle of the desktop.
  const QRect desktop = platform::ToQtGlobal(platform::VirtualScreen());
  // On a 1920 x 1080 desktop at the origin the centre is (959, 539), so a 242 x 175 dialog goes to
  // (838, 452).
  move(desktop.center() - QPoint(width() / 2, height() / 2));
  QDialog::showEvent(event);
}
