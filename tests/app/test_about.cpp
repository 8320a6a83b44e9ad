// The about window: texts, layout, the icon legend, the web link and closing.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QUrl>

#include "app/ImageList.h"
#include "app/USobre.h"
#include "support/CaptureFixtures.h"
#include "support/XServer.h"

namespace {

// Takes the place of the desktop's link handler, recording addresses instead of opening a browser.
// QDesktopServices calls open by its name, so it must remain a slot of a Q_OBJECT class, which is
// why the .moc file is included at the end.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void open(const QUrl& url) { opened << url; }
};

// Checks the fixed size, the icon and the three heading labels. The table pairs each label with
// its expected name, position and font size in pixels, and h.name in the messages tells which row
// failed.
TEST(About, WindowAndHeading) {
  TFormSobre about;
  EXPECT_EQ(about.objectName(), "FormSobre");
  EXPECT_EQ(about.windowTitle(), "Lumeda Captura | Sobre");
  EXPECT_EQ(about.size(), QSize(474, 384));
  EXPECT_EQ(about.minimumSize(), about.maximumSize());  // not resizable
  EXPECT_FALSE(about.windowIcon().isNull());

  struct Heading {
    QLabel* label;
    const char* name;
    QPoint pos;
    int pixelSize;
  } headings[] = {{about.Label13, "Label13", {167, 11}, 19},
                  {about.Label14, "Label14", {126, 41}, 16},
                  {about.Label15, "Label15", {193, 65}, 11}};
  for (const Heading& h : headings) {
    EXPECT_EQ(h.label->objectName(), h.name);
    EXPECT_EQ(h.label->pos(), h.pos) << h.name;
    EXPECT_EQ(h.label->font().pixelSize(), h.pixelSize) << h.name;
    EXPECT_FALSE(h.label->text().isEmpty()) << h.name;
    // Sized to its text: nothing cut off.
    EXPECT_GE(h.label->width(), h.label->sizeHint().width()) << h.name;
  }
  EXPECT_EQ(about.Label13->text(), "Lumeda Captura");
  EXPECT_EQ(about.Label15->text(), ProductWebAddress);
  EXPECT_EQ(about.Label15->cursor().shape(), Qt::PointingHandCursor);
}

// The expected legend has seven rows in the left column (x 22) and six in the right (x 294). In
// both, the text starts 32 pixels right of its picture: 54 - 22 and 326 - 294.
TEST(About, LegendOfThirteenRows) {
  TFormSobre about;
  struct Row {
    int image;
    QPoint picture;
    int textX;
    const char* text;
  } rows[] = {
      {35, {22, 97}, 54, "Definir pasta de imagens"},
      {24, {22, 119}, 54, "Fechar a imagem selecionada"},
      {26, {22, 141}, 54, "Fechar todas as imagens"},
      {8, {22, 164}, 54, "Gravar a imagem aselecionada"},
      {34, {22, 186}, 54, "Gravar todas as imagens"},
      {1, {22, 208}, 54, "Copiar a imagem para o clipboard"},
      {27, {22, 231}, 54, "Copiar a área selecionada na imagem actual"},
      {19, {294, 97}, 326, "Copiar toda a área do ecrã"},
      {20, {294, 119}, 326, "Copiar uma área do ecrã"},
      {21, {294, 141}, 326, "Copiar a janela activada"},
      {22, {294, 164}, 326, "Copiar uma zona da janela"},
      {33, {294, 186}, 326, "Sobre (esta janela)"},
      {23, {294, 209}, 326, "Fechar o programa"},
  };
  // An assertion rather than an expectation, since the loop below indexes thirteen rows and must
  // not run on a shorter list.
  ASSERT_EQ(about.Legend.size(), 13);
  for (int i = 0; i < 13; ++i) {
    SCOPED_TRACE(rows[i].text);
    const auto& row = about.Legend[i];
    EXPECT_EQ(row.imageIndex, rows[i].image);
    EXPECT_EQ(row.picture->geometry(), QRect(rows[i].picture, QSize(16, 16)));
    // Pixmaps have no equality of their own, so both are compared as images; this proves the row
    // shows the picture its index names.
    EXPECT_EQ(row.picture->pixmap().toImage(), ImageListPixmap(rows[i].image).toImage());
    EXPECT_EQ(row.text->text(), QString::fromUtf8(rows[i].text));
    EXPECT_EQ(row.text->x(), rows[i].textX);
    EXPECT_EQ(row.text->y(), rows[i].picture.y());
    // right() is the last pixel column inside the label, so in a window 474 wide it may be 473 at
    // most.
    EXPECT_LT(row.text->geometry().right(), about.width());  // not cut off
  }
}

// Checks the memo's place, wording, colour and alignment, then that no line wraps, and last the
// close button.
TEST(About, MemoAndCloseButton) {
  TFormSobre about;
  EXPECT_EQ(about.Memo1->objectName(), "Memo1");
  EXPECT_EQ(about.Memo1->geometry(), QRect(22, 262, 433, 73));
  EXPECT_EQ(about.Memo1->frameShape(), QFrame::NoFrame);
  const QStringList lines = about.Memo1->toPlainText().split('\n');
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0], QString::fromUtf8("As imagens são gravadas com o nome \"IMG_\" + um código numérico."));
  EXPECT_EQ(
      lines[1],
      QString::fromUtf8("Sempre que é efectuada uma gravação, se já existir uma imagem com o mesmo nome, "));
  EXPECT_EQ(lines[2], QString::fromUtf8("será criada uma imagem nova."));
  EXPECT_EQ(lines[3], QString::fromUtf8("As imagens serão gravadas na pasta definida em \"Configuração\"."));
  // Every paragraph carries its own alignment, so each is checked; the mask drops any vertical
  // flags.
  for (QTextBlock b = about.Memo1->document()->begin(); b.isValid(); b = b.next())
    EXPECT_EQ(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  EXPECT_EQ(about.Memo1->palette().color(QPalette::Text), QColor(0, 0, 255));
  EXPECT_EQ(about.Memo1->font().pixelSize(), 11);
  // Each line fits on one row of the memo.
  about.Memo1->document()->setTextWidth(about.Memo1->viewport()->width());
  // Setting the text width above lays the document out at the visible width, so a line count of 1
  // means the paragraph did not wrap. On failure the text's width and the available width are
  // printed side by side.
  for (QTextBlock b = about.Memo1->document()->begin(); b.isValid(); b = b.next())
    EXPECT_EQ(b.layout()->lineCount(), 1)
        << b.text().toStdString() << " " << QFontMetrics(about.Memo1->font()).horizontalAdvance(b.text())
        << " " << about.Memo1->viewport()->width();

  EXPECT_EQ(about.BitBtn1->objectName(), "BitBtn1");
  EXPECT_EQ(about.BitBtn1->text(), "Fechar");
  EXPECT_EQ(about.BitBtn1->geometry(), QRect(107, 339, 261, 36));
}

// Shown modally, closed by "Fechar", shown again unchanged; the link opens the
// web address through the desktop.
TEST(About, ModalRoundAndLink) {
  QWidget owner;
  owner.setGeometry(300, 200, 900, 700);
  owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  TFormSobre about(&owner);
  UrlCatcher catcher;
  // Must be registered before the click, or the link would go to the real desktop.
  QDesktopServices::setUrlHandler("https", &catcher, "open");

  const QString shot = qEnvironmentVariable("LUMEDA_ABOUT_SHOT");
  // Both rounds use the same window object, which shows that closing it leaves it fit to be shown
  // again.
  for (int round = 0; round < 2; ++round) {
    QPoint centre;
    // exec() blocks, so the clicks are queued beforehand and run inside its event loop. The lambda
    // notes the centre while the window is still on screen, for the comparison after exec()
    // returns.
    QTimer::singleShot(0, [&] {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
      fixtures::WaitFor([&] { return about.isActiveWindow(); });
      centre = about.geometry().center();
      // The link is clicked in the first round only, so exactly one address is expected at the
      // end. When the environment variable is set, a picture of the window is saved as well.
      if (round == 0) {
        QTest::mouseClick(about.Label15, Qt::LeftButton, {}, about.Label15->rect().center());
        if (!shot.isEmpty()) about.grab().save(shot);
      }
      QTest::mouseClick(about.BitBtn1, Qt::LeftButton);
    });
    // Should the click fail to close the window, this ends exec() with 99, which the check for 1
    // reports. With the window as context, a timer still pending is dropped when the window is
    // destroyed.
    QTimer::singleShot(15000, &about, [&about] { about.done(99); });  // never hang
    EXPECT_EQ(about.exec(), 1) << round;
    EXPECT_FALSE(about.isVisible());
    // Centred on its owner (within the frame's few pixels).
    EXPECT_LE((centre - owner.geometry().center()).manhattanLength(), 40) << round;
  }
  // Unregistered before the assertion below, which may leave the test early; the handler must not
  // outlive catcher, a local object.
  QDesktopServices::unsetUrlHandler("https");
  ASSERT_EQ(catcher.opened.size(), 1);
  EXPECT_EQ(catcher.opened[0], QUrl(ProductWebAddress));
  EXPECT_EQ(about.Memo1->toPlainText().split('\n').size(), 4);
}

}  // namespace

#include "test_about.moc"
