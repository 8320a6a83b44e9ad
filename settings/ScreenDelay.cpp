/*
 * Builds the window in which the user picks the folder for saved images. The button opens the
 * folder dialog, the choice is checked, and only an accepted folder reaches both the box and the
 * global ImageFolder. The box in turn feeds the dialog's start folder whenever the window is shown
 * or activated, so text put into it from outside is picked up too.
 */
#include "settings/ScreenDelay.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>

#include "platform/FormKit.h"
#include "settings/ArtworkIcon.h"
#include "settings/FolderDialog.h"
#include "settings/ImageFolder.h"

TFormConfig* FormConfig = nullptr;

TFormConfig::TFormConfig(QWidget* parent) : QDialog(parent) {
  SetUpFixedDialog(this, "FormConfig", "Lumeda Captura | Configuração", QSize(416, 94));
  setWindowIcon(ArtworkIcon("35"));

  Label2 = FormLabel(this, "Label2", "Define aqui a pasta onde as imagens irão ser gravadas", 8, 15);

  sPasta = new QLineEdit(this);
  sPasta->setObjectName("sPasta");
  sPasta->setGeometry(8, 34, 393, 21);
  sPasta->setEnabled(false);

  BitBtn1 = FormButton(this, "BitBtn1", "Fechar", QRect(335, 61, 70, 25));
  connect(BitBtn1, &QPushButton::clicked, this, &TFormConfig::BitBtn1Click);

  bPasta = new QPushButton(ArtworkIcon("folder"), "Pasta", this);
  bPasta->setObjectName("bPasta");
  bPasta->setGeometry(8, 61, 70, 25);
  bPasta->setIconSize(QSize(16, 16));
  connect(bPasta, &QPushButton::clicked, this, &TFormConfig::bPastaClick);

  // A capture delay field that nothing shows or reads; kept below the visible
  // area like the rest of the window's layout.
  Label1 = FormLabel(this, "Label1", "Tempo de espera para a caprurada imagem:", 18, 105);
  Label1->hide();
  edScreenDelay = new QLineEdit("500", this);
  edScreenDelay->setObjectName("edScreenDelay");
  edScreenDelay->setGeometry(250, 102, 71, 21);
  edScreenDelay->hide();
  UpDown1 = new QSpinBox(this);
  UpDown1->setObjectName("UpDown1");
  UpDown1->setGeometry(321, 102, 25, 21);
  // The range must be set before the value: a spin box starts with a maximum of 99 and would clamp
  // 500 to that.
  UpDown1->setRange(1, 1000);
  UpDown1->setSingleStep(5);
  UpDown1->setValue(500);
  UpDown1->setGroupSeparatorShown(false);
  UpDown1->hide();
  // Connected after setValue, so the initial 500 does not pass through here; the text field was
  // given the same number directly. The link is one-way.
  connect(UpDown1, &QSpinBox::valueChanged, this,
          [this](int value) { edScreenDelay->setText(QString::number(value)); });

  sFolder = new TFolderDialog(this);

  // Tabbing skips disabled and hidden widgets, so focus in practice moves between the two buttons.
  setTabOrder(sPasta, BitBtn1);
  setTabOrder(BitBtn1, bPasta);
  setTabOrder(bPasta, edScreenDelay);
  setTabOrder(edScreenDelay, UpDown1);
}

void TFormConfig::FormActivate() {
  // An empty box leaves the dialog's earlier start folder in force.
  if (!sPasta->text().isEmpty()) sFolder->SetStartFolder(sPasta->text());
}

void TFormConfig::bPastaClick() {
  if (!sFolder->Execute()) return;  // cancelled: box and folder stay as they were
  QString error;
  if (!AcceptChosenDirectory(sFolder->Directory(), &error)) {
    QMessageBox::warning(this, QStringLiteral("Lumeda Captura"), error);
    return;  // refused: box and folder stay as they were
  }
  // The box shows the path as the dialog gave it, while ImageFolder gets the closing slash:
  // "/home/a" against "/home/a/".
  sPasta->setText(sFolder->Directory());
  ImageFolder = ImageFolderFromDirectory(sPasta->text());
}

void TFormConfig::BitBtn1Click() { done(kModalOk); }

// QDialog also routes the Escape key here.
void TFormConfig::reject() { done(kModalCancel); }

void TFormConfig::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // This event arrives on losing activation as well as on gaining it, hence the second test.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

// rect().center() is local to the window, so the subtraction gives its top-left corner. At 416x94
// on a 1920x1080 screen at the origin: (959, 539) - (207, 46) = (752, 493).
void TFormConfig::showEvent(QShowEvent* event) {
  // Centred on the screen, and ready to open on the shown folder even before
  // the window manager hands over activation.
  if (QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen())
    move(screen->geometry().center() - rect().center());
  FormActivate();
  QDialog::showEvent(event);
}
