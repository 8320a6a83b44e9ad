/*
 * Builds the program's about window once, in the constructor: title lines, a clickable web
 * address, a two-column legend pairing toolbar pictures with their meaning, a read-only memo and a
 * close button, all at fixed pixel positions. After that it only reacts to events. A filter on the
 * address label turns a left click into a call that opens the page, the button accepts the dialog,
 * and every showing places the window over its parent again.
 */
#include "app/USobre.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QUrl>

#include "app/ImageList.h"
#include "platform/FormKit.h"
#include "settings/ArtworkIcon.h"

// Does not own the window: TProgramWindows::Create points it at the one it holds, and Destroy
// clears it before deleting that window.
TFormSobre* FormSobre = nullptr;

namespace {

// Tahoma where installed, else a sans of similar width (the common Linux
// default is much wider and would push the legend past the window's edge).
QFont Tahoma(int pixelSize) {
  QFont f;
  f.setFamilies({"Tahoma", "Liberation Sans", "Arial", "Nimbus Sans", "Helvetica", "DejaVu Sans"});
  // Pixels, not points: the positions below are in pixels too, and a point size would grow with
  // the screen's DPI while they stayed put.
  f.setPixelSize(pixelSize);
  return f;
}

QLabel* Label(QWidget* parent, const QString& name, const QString& text, int x, int y, int pixelSize = 11) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  l->setFont(Tahoma(pixelSize));
  l->move(x, y);
  l->adjustSize();  // labels size themselves to their text
  return l;
}

struct LegendEntry {
  int imageIndex;
  const char* text;
};

// Left column, then right column.
const LegendEntry kLeft[] = {
    {kIconConfigure, "Definir pasta de imagens"},
    {kIconClose, "Fechar a imagem selecionada"},
    {kIconCloseAll, "Fechar todas as imagens"},
    {kIconSave, "Gravar a imagem aselecionada"},
    {kIconSaveAll, "Gravar todas as imagens"},
    {kIconCopy, "Copiar a imagem para o clipboard"},
    {kIconCrop, "Copiar a área selecionada na imagem actual"},
};
// Paired with kLeft by index, as kRightY is with kRight. The constructor's loops spell out the
// lengths 7 and 6, so a new row needs its entry, its y and a higher bound.
const int kLeftY[] = {97, 119, 141, 164, 186, 208, 231};
const LegendEntry kRight[] = {
    {kIconDesktop, "Copiar toda a área do ecrã"}, {kIconArea, "Copiar uma área do ecrã"},
    {kIconWindow, "Copiar a janela activada"},    {kIconObject, "Copiar uma zona da janela"},
    {kIconAbout, "Sobre (esta janela)"},          {kIconExit, "Fechar o programa"},
};
const int kRightY[] = {97, 119, 141, 164, 186, 209};

const char* const kMemoLines[] = {
    "As imagens são gravadas com o nome \"IMG_\" + um código numérico.",
    "Sempre que é efectuada uma gravação, se já existir uma imagem com o mesmo nome, ",
    "será criada uma imagem nova.",
    "As imagens serão gravadas na pasta definida em \"Configuração\".",
};

}  // namespace

TFormSobre::TFormSobre(QWidget* parent) : QDialog(parent) {
  SetUpFixedDialog(this, "FormSobre", "Lumeda Captura | Sobre", QSize(474, 384));
  setWindowIcon(ArtworkIcon("app"));
  setFont(Tahoma(11));

  Label13 = Label(this, "Label13", "Lumeda Captura", 167, 11, 19);
  Label14 = Label(this, "Label14", "Desenvolvido por Lumeda", 126, 41, 16);
  Label15 = Label(this, "Label15", ProductWebAddress, 193, 65);
  Label15->setCursor(Qt::PointingHandCursor);
  {
    QPalette pal = Label15->palette();
    pal.setColor(QPalette::WindowText, QColor(0, 0, 255));
    Label15->setPalette(pal);
    // The underlined font goes in before the second adjustSize, because eventFilter takes the
    // label's rectangle as the clickable area.
    QFont f = Label15->font();
    f.setUnderline(true);
    Label15->setFont(f);
    Label15->adjustSize();
  }
  Label15->installEventFilter(this);

  // Row numbers follow Legend's size, so they run on across the columns: LegendLabel1 to 7 on the
  // left, 8 to 13 on the right.
  auto addRow = [this](const LegendEntry& entry, int pictureX, int textX, int y) {
    const int row = int(Legend.size()) + 1;
    auto* picture = new QLabel(this);
    picture->setObjectName(QString("LegendImage%1").arg(row));
    picture->setGeometry(pictureX, y, 16, 16);
    picture->setPixmap(ImageListPixmap(entry.imageIndex));
    picture->setAttribute(Qt::WA_TranslucentBackground);
    auto* text = Label(this, QString("LegendLabel%1").arg(row), QString::fromUtf8(entry.text), textX, y);
    // At least as tall as the 16-pixel picture, so centring vertically lines the text up with it.
    text->setMinimumHeight(16);
    text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    text->adjustSize();
    Legend.append({picture, text, entry.imageIndex});
  };
  for (int i = 0; i < 7; ++i) addRow(kLeft[i], 22, 54, kLeftY[i]);
  for (int i = 0; i < 6; ++i) addRow(kRight[i], 294, 326, kRightY[i]);

  Memo1 = new QTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setGeometry(22, 262, 433, 73);
  Memo1->setFrameShape(QFrame::NoFrame);
  Memo1->setReadOnly(true);
  Memo1->setFont(Tahoma(11));
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  {
    QPalette pal = Memo1->palette();
    pal.setColor(QPalette::Base, palette().color(QPalette::Button));
    pal.setColor(QPalette::Text, QColor(0, 0, 255));
    Memo1->setPalette(pal);
  }
  QStringList lines;
  for (const char* line : kMemoLines) lines << QString::fromUtf8(line);
  Memo1->setPlainText(lines.join('\n'));
  // A thin margin like a plain memo's, so each line keeps to one row.
  Memo1->document()->setDocumentMargin(1);
  // Done after setPlainText, which replaces the content. Each line is a block of its own, so the
  // whole document is selected to centre them all.
  QTextCursor all(Memo1->document());
  all.select(QTextCursor::Document);
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  all.mergeBlockFormat(centred);

  BitBtn1 = new QPushButton("Fechar", this);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn1->setGeometry(107, 339, 261, 36);
  connect(BitBtn1, &QPushButton::clicked, this, &TFormSobre::BitBtn1Click);
}

void TFormSobre::BitBtn1Click() { accept(); }

void TFormSobre::Label15Click() { QDesktopServices::openUrl(QUrl(ProductWebAddress)); }

bool TFormSobre::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Label15 && event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // The label still gets the release when the pointer was dragged off it after the press; the
    // rectangle test then drops the click.
    if (mouse->button() == Qt::LeftButton && Label15->rect().contains(mouse->position().toPoint())) {
      Label15Click();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TFormSobre::showEvent(QShowEvent* event) {
  // Centred on the main window each time it is shown.
  if (QWidget* owner = parentWidget()) move(owner->geometry().center() - QPoint(width() / 2, height() / 2));
  QDialog::showEvent(event);
}
