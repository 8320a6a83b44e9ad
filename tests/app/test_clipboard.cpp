// Copy and paste through the real X clipboard, also with pictures put there
// by another program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QBuffer>
#include <QDataStream>
#include <QMessageBox>
#include <QProcess>

#include "platform/PictureFixtures.h"
#include "support/CaptureFixtures.h"
#include "support/MainWindowFixture.h"
#include "support/ModalScript.h"
#include "support/XServer.h"

namespace {
// Waits until the clipboard offers an image (another process may own it).
bool waitForClipboardImage() {
  return fixtures::WaitFor([] {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && data->hasImage();
  });
}

// Waits until the clipboard holds what this process just put there.
bool waitForOwnClipboard(const QString& format) {
  return fixtures::WaitFor([&] { return QApplication::clipboard()->mimeData()->hasFormat(format); });
}
}  // namespace

TEST_F(MainWindowTest, CopyThenPasteGivesTheSamePixelsInANewTab) {
  AddPictureTab(300, 200);
  main->EditCopy1->trigger();
  EXPECT_TRUE(main->EditPaste1->isEnabled());
  Key(Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(main->PageControl1->count(), 2);
  EXPECT_EQ(main->TabCaption(1), "SemNome1");
  EXPECT_EQ(main->TabImageIndex(1), 0);
  const TPicture& pasted = main->ActivePage()->Tag->Picture();
  ASSERT_EQ(pasted.Width(), 300);
  ASSERT_EQ(pasted.Height(), 200);
  EXPECT_EQ(pasted.Bitmap().Image(), PatternImage(300, 200));
  // Pasted pictures keep their own size: ranges, control and panel follow.
  EXPECT_EQ(main->ScrollBox->HorzRange(), 300);
  EXPECT_EQ(main->Image->size(), QSize(300, 200));
  EXPECT_EQ(Panel(1), " A: 200 px  L: 300 px ");
}

TEST_F(MainWindowTest, CopyLeavesTheSelectionBandOut) {
  AddPictureTab(50, 40);
  main->NewImageMouseDown(main->Image, Qt::LeftButton, {}, 5, 5);
  main->NewImageMouseMove(main->Image, {}, 30, 30);
  ASSERT_TRUE(main->RubberbandVisible);
  main->EditCopy1Execute();
  EXPECT_EQ(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), PatternImage(50, 40));
}

TEST_F(MainWindowTest, PasteOfAPictureFromAnotherProgram) {
  QTemporaryDir dir;
  const QString png = dir.filePath("outside.png");
  ASSERT_TRUE(PatternImage(64, 48).save(png));
  // xclip serves the clipboard until this test ends it; -quiet keeps it in
  // the foreground, so this process is the one to end.
  QProcess xclip;
  xclip.start("xclip", {"-quiet", "-selection", "clipboard", "-t", "image/png", "-i", png});
  ASSERT_TRUE(xclip.waitForStarted());
  ASSERT_TRUE(waitForClipboardImage());
  // Enabling follows the clipboard as it was at the last recomputation.
  EXPECT_FALSE(main->EditPaste1->isEnabled());
  Key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(main->PageControl1->count(), 0);
  main->UpdateControls();
  ASSERT_TRUE(main->EditPaste1->isEnabled());
  Key(Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(main->PageControl1->count(), 1);
  EXPECT_EQ(main->ActivePage()->Tag->Picture().Bitmap().Image(), PatternImage(64, 48));
  xclip.terminate();
  EXPECT_TRUE(xclip.waitForFinished());
}

TEST_F(MainWindowTest, PasteIgnoresClipboardsWithoutAReadablePicture) {
  struct Offer { const char* type; QByteArray bytes; };
  QByteArray damagedPng;
  {
    QBuffer buffer(&damagedPng);
    buffer.open(QIODevice::WriteOnly);
    PatternImage(32, 32).save(&buffer, "PNG");
    damagedPng.truncate(damagedPng.size() / 2);
    damagedPng[20] = 'X';
  }
  const Offer offers[] = {{"text/plain", "só texto"},
                          {"image/x-unknown-format", QByteArray(100, '\x01')},
                          {"image/png", damagedPng}};
  for (const Offer& offer : offers) {
    auto* data = new QMimeData;
    data->setData(offer.type, offer.bytes);
    QApplication::clipboard()->setMimeData(data);
    ASSERT_TRUE(waitForOwnClipboard(offer.type));
    main->UpdateControls();
    main->EditPaste1Execute();
    EXPECT_EQ(main->PageControl1->count(), 0) << offer.type;
  }
}

TEST_F(MainWindowTest, PasteRefusesAPictureTooLargeToHold) {
  auto* data = new QMimeData;
  data->setData("image/png", fixtures::PngHeader(20000, 20000));
  QApplication::clipboard()->setMimeData(data);
  ASSERT_TRUE(waitForOwnClipboard("image/png"));
  QString shown;
  ModalScript script;
  script.then(ModalScript::AcceptMessageBox(&shown));
  main->EditPaste1Execute();
  EXPECT_EQ(main->PageControl1->count(), 0);
  EXPECT_FALSE(shown.isEmpty());
}
