// Copy and paste through the real X clipboard, also with pictures put there
// by another program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDataStream>
#include <QImageReader>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "platform/PictureFixtures.h"
#include "platform/PngCompress.h"
#include "support/CaptureFixtures.h"
#include "support/MainWindowFixture.h"
#include "support/ModalScript.h"
#include "support/XServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <mutex>
#include <thread>

#include <poll.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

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

// Runs `paste` and waits for the one tab it opens. A refused paste shows a
// message box that would wait for a click forever: it is answered, and its
// text is the failure.
::testing::AssertionResult pastesIntoATab(TFormMain& main, const std::function<void()>& paste) {
  bool opened = false;
  const QString refused = MessageShownBy([&] {
    paste();
    opened = fixtures::WaitFor([&] { return main.PageControl1->count() == 1; }, 30000);
  });
  if (opened) return ::testing::AssertionSuccess();
  if (!refused.isEmpty())
    return ::testing::AssertionFailure() << "the paste was refused: " << refused.toStdString();
  return ::testing::AssertionFailure() << "no tab and no message 30 s after the paste";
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
  // The command follows another program's clipboard once its owner has answered.
  ASSERT_TRUE(fixtures::WaitFor([&] { return main->EditPaste1->isEnabled(); }));
  // Another program's picture arrives from the event loop.
  ASSERT_TRUE(pastesIntoATab(*main, [&] { Key(Qt::Key_V, Qt::ControlModifier); }));
  EXPECT_EQ(main->ActivePage()->Tag->Picture().Bitmap().Image(), PatternImage(64, 48));
  xclip.terminate();
  EXPECT_TRUE(xclip.waitForFinished());
}

TEST_F(MainWindowTest, ALargePictureFromAnotherProgramDecodesBesideTheWindow) {
  // 8000 x 8000, one row repeated: a small file, long to decode.
  constexpr int kSide = 8000;
  const TBitmap row = fixtures::MakePixels(kSide, 1);
  QTemporaryDir dir;
  const QString png = dir.filePath("grande.png");
  {
    std::FILE* file = std::fopen(QFile::encodeName(png).constData(), "wb");
    ASSERT_NE(file, nullptr);
    const bool written = CompressPng({row.Image().constBits(), 0, kSide, kSide}, file);
    ASSERT_TRUE(std::fclose(file) == 0 && written);
  }
  QProcess xclip;
  xclip.start("xclip", {"-quiet", "-selection", "clipboard", "-t", "image/png", "-i", png});
  ASSERT_TRUE(xclip.waitForStarted());
  const auto stop = qScopeGuard([&] {
    xclip.terminate();
    xclip.waitForFinished();
  });
  ASSERT_TRUE(fixtures::WaitFor([&] { return main->EditPaste1->isEnabled(); }));
  main->OpenProgressDelayMs = 0;
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "cancelled" : "decoded");
    // The progress window can only be answered while the window's event loop
    // turns, that is while the picture decodes beside it.
    bool progressShown = false;
    QString shown;
    ModalScript script;
    script.then([&](QWidget* modal) {
      auto* progress = qobject_cast<QProgressDialog*>(modal);
      if (!progress) return false;
      progressShown = true;
      auto* button = progress->findChild<QPushButton*>();
      EXPECT_EQ(button ? button->text() : QString(), "Cancelar");
      if (cancel && button) button->click();
      return true;
    });
    script.then(ModalScript::AcceptMessageBox(&shown));
    const int tabsBefore = main->PageControl1->count();
    main->EditPaste1->trigger();
    ASSERT_TRUE(fixtures::WaitFor(
        [&] { return !main->PasteUnderWay() && (cancel || main->PageControl1->count() > tabsBefore); },
        60000));
    EXPECT_TRUE(progressShown);
    EXPECT_TRUE(shown.isEmpty()) << shown.toStdString();
    if (cancel) {
      EXPECT_EQ(main->PageControl1->count(), tabsBefore);
      continue;
    }
    ASSERT_EQ(main->PageControl1->count(), tabsBefore + 1);
    const TBitmap& pasted = main->ActivePage()->Tag->Picture().Bitmap();
    ASSERT_EQ(pasted.Width(), kSide);
    ASSERT_EQ(pasted.Height(), kSide);
    for (const int x : {0, 1234, kSide - 1})
      EXPECT_EQ(pasted.Pixel(x, kSide - 1), row.Pixel(x, 0) | 0xff000000u) << x;
  }
}

TEST_F(MainWindowTest, PasteAndOpenShareOneSizeLimit) {
  // 16 bits per channel, 72 MB decoded: above the allocation limit Qt's
  // readers are left with here, which neither opening nor pasting may follow.
  const int limitBefore = QImageReader::allocationLimit();
  const auto restore = qScopeGuard([&] { QImageReader::setAllocationLimit(limitBefore); });
  QImageReader::setAllocationLimit(32);
  QImage deep(3000, 3000, QImage::Format_RGBA64);
  for (int y = 0; y < deep.height(); ++y) {
    auto* row = reinterpret_cast<QRgba64*>(deep.scanLine(y));
    for (int x = 0; x < deep.width(); ++x)
      row[x] = QRgba64::fromRgba64(quint16(x * 10), quint16(y * 10), 4242, 65535);
  }
  QTemporaryDir dir;
  const QString png = dir.filePath("deep.png");
  ASSERT_TRUE(deep.save(png));
  TPicture opened;
  QString error;
  ASSERT_TRUE(opened.LoadFromFile(png, {}, &error)) << error.toStdString();
  QProcess xclip;
  xclip.start("xclip", {"-quiet", "-selection", "clipboard", "-t", "image/png", "-i", png});
  ASSERT_TRUE(xclip.waitForStarted());
  ASSERT_TRUE(fixtures::WaitFor([&] { return main->EditPaste1->isEnabled(); }));
  ASSERT_TRUE(pastesIntoATab(*main, [&] { Key(Qt::Key_V, Qt::ControlModifier); }));
  EXPECT_TRUE(main->ActivePage()->Tag->Picture().Bitmap().Image() == opened.Bitmap().Image());
  xclip.terminate();
  EXPECT_TRUE(xclip.waitForFinished());
}

TEST_F(MainWindowTest, PasteIgnoresClipboardsWithoutAReadablePicture) {
  struct Offer {
    const char* type;
    QByteArray bytes;
  };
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
    // A picture that cannot be read is refused with the reason; other contents quietly.
    QString shown;
    ModalScript script;
    script.then(ModalScript::AcceptMessageBox(&shown));
    main->EditPaste1Execute();
    EXPECT_EQ(main->PageControl1->count(), 0) << offer.type;
    EXPECT_EQ(shown.isEmpty(), offer.type != QString("image/png"))
        << offer.type << ": " << shown.toStdString();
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
  EXPECT_TRUE(shown.contains("20000 x 20000")) << shown.toStdString();
}

namespace {
// Another program that takes the clipboard and then never answers a request;
// it notes the property each request asks to be answered in.
class FrozenOwner {
 public:
  FrozenOwner() : dpy_(XOpenDisplay(nullptr)) {
    window_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(dpy_, XInternAtom(dpy_, "CLIPBOARD", False), window_, CurrentTime);
    XSync(dpy_, False);
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd fd = {ConnectionNumber(dpy_), POLLIN, 0};
        ::poll(&fd, 1, 20);
        while (XPending(dpy_)) {
          XEvent event;
          XNextEvent(dpy_, &event);
          if (event.type != SelectionRequest) continue;
          char* name = XGetAtomName(dpy_, event.xselectionrequest.property);
          std::lock_guard<std::mutex> lock(mutex_);
          properties_ << QString::fromLatin1(name ? name : "");
          if (name) XFree(name);
        }
      }
    });
  }
  ~FrozenOwner() {
    stop_ = true;
    thread_.join();
    XDestroyWindow(dpy_, window_);
    XCloseDisplay(dpy_);
  }
  QStringList Properties() {
    std::lock_guard<std::mutex> lock(mutex_);
    return properties_;
  }

 private:
  Display* dpy_;
  Window window_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  QStringList properties_;
  std::thread thread_;
};
}  // namespace

TEST_F(MainWindowTest, AFrozenClipboardOwnerNeverHoldsUpTheWindow) {
  FrozenOwner owner;
  Restart();
  ASSERT_TRUE(main->isVisible());
  // Asked once, without waiting: the command stays usable so that a paste
  // can tell what went wrong.
  ASSERT_TRUE(fixtures::WaitFor([&] { return main->EditPaste1->isEnabled(); }));
  QString shown;
  ModalScript script;
  script.then(ModalScript::AcceptMessageBox(&shown));
  Key(Qt::Key_V, Qt::ControlModifier);
  ASSERT_TRUE(fixtures::WaitFor([&] { return !shown.isEmpty(); }));
  EXPECT_TRUE(shown.contains("não respondeu")) << shown.toStdString();
  EXPECT_EQ(main->PageControl1->count(), 0);
  // Every question went through the program's own bounded requests, none
  // through Qt's clipboard, which waits 5 s for each kind it asks about.
  const QStringList asked = owner.Properties();
  EXPECT_FALSE(asked.isEmpty());
  for (const QString& property : asked) EXPECT_EQ(property, "LUMEDA_CLIPBOARD");
}

namespace {
// Another program that takes the clipboard and offers a PNG in parts (INCR),
// announcing `announced` bytes, then sending one byte `partEveryMs` after
// each part is asked for: a slow or hostile owner. It counts the parts
// asked for and stops sending after a while, so that a reader that waits
// on it forever still comes back.
class IncrementalOwner {
 public:
  IncrementalOwner(long announced, int partEveryMs) : dpy_(XOpenDisplay(nullptr)) {
    window_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(dpy_, XInternAtom(dpy_, "CLIPBOARD", False), window_, CurrentTime);
    XSync(dpy_, False);
    const Atom targets = XInternAtom(dpy_, "TARGETS", False), png = XInternAtom(dpy_, "image/png", False),
               incr = XInternAtom(dpy_, "INCR", False);
    thread_ = std::thread([=, this] {
      using Clock = std::chrono::steady_clock;
      const auto end = Clock::now() + std::chrono::seconds(kSendingSeconds);
      Window requestor = 0;
      Atom property = 0;
      bool partDue = false;
      Clock::time_point nextPart = Clock::now();
      while (!stop_) {
        pollfd fd = {ConnectionNumber(dpy_), POLLIN, 0};
        ::poll(&fd, 1, 20);
        while (XPending(dpy_)) {
          XEvent event;
          XNextEvent(dpy_, &event);
          if (event.type == SelectionRequest) {
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XSelectionEvent answer = {};
            answer.type = SelectionNotify;
            answer.requestor = request.requestor;
            answer.selection = request.selection;
            answer.target = request.target;
            answer.property = request.property;
            answer.time = request.time;
            if (request.target == targets) {
              const Atom offered[] = {targets, png};
              XChangeProperty(dpy_, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                              reinterpret_cast<const unsigned char*>(offered), 2);
            } else if (request.target == png) {
              XSelectInput(dpy_, request.requestor, PropertyChangeMask);
              XChangeProperty(dpy_, request.requestor, request.property, incr, 32, PropModeReplace,
                              reinterpret_cast<const unsigned char*>(&announced), 1);
              requestor = request.requestor;
              property = request.property;
            } else {
              answer.property = 0;
            }
            XSendEvent(dpy_, request.requestor, False, 0, reinterpret_cast<XEvent*>(&answer));
          } else if (event.type == PropertyNotify && event.xproperty.window == requestor &&
                     event.xproperty.atom == property && event.xproperty.state == PropertyDelete) {
            ++partsAsked_;
            partDue = true;
            nextPart = Clock::now() + std::chrono::milliseconds(partEveryMs);
          }
        }
        if (partDue && Clock::now() >= nextPart && Clock::now() < end) {
          XChangeProperty(dpy_, requestor, property, png, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>("x"), 1);
          partDue = false;
        }
        XFlush(dpy_);
      }
    });
  }
  ~IncrementalOwner() {
    stop_ = true;
    thread_.join();
    XDestroyWindow(dpy_, window_);
    XCloseDisplay(dpy_);
  }
  int PartsAsked() const { return partsAsked_; }

 private:
  static constexpr int kSendingSeconds = 20;
  Display* dpy_;
  Window window_;
  std::atomic<bool> stop_{false};
  std::atomic<int> partsAsked_{0};
  std::thread thread_;
};

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
};
}  // namespace

TEST_F(MainWindowTest, AHostileClipboardOwnerNeitherFreezesTheWindowNorFillsThePaste) {
  struct Case {
    const char* name;
    long announced;
    QString inMessage;
    bool partsAsked;  // whether the transfer began at all
  };
  const Case cases[] = {
      {"one byte every 0.8 s", 1000, "não respondeu", true},
      {"2 GB announced", 2000000000L, "demasiado grande", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IncrementalOwner owner(c.announced, 800);
    Restart();
    ASSERT_TRUE(fixtures::WaitFor([&] { return main->EditPaste1->isEnabled(); }));
    PaintCounter paints(main->StatusBar1);
    QTimer repaint;
    QObject::connect(&repaint, &QTimer::timeout, [&] { main->StatusBar1->update(); });
    repaint.start(50);
    QString shown;
    int paintsBeforeMessage = -1;
    qint64 endedMs = -1;
    QElapsedTimer clock;
    ModalScript script;
    script.then([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (!box) return false;
      shown = box->text();
      paintsBeforeMessage = paints.count;
      endedMs = clock.elapsed();
      box->accept();
      return true;
    });
    clock.start();
    Key(Qt::Key_V, Qt::ControlModifier);
    const qint64 keyMs = clock.elapsed();
    // One deadline for the whole paste, proportional to what was announced.
    ASSERT_TRUE(fixtures::WaitFor([&] { return !shown.isEmpty(); }, 30000)) << "after " << clock.elapsed();
    EXPECT_TRUE(shown.contains(c.inMessage)) << shown.toStdString();
    EXPECT_LT(endedMs, kClipboardAnswerMs +
                           ClipboardTransferMs(c.announced < kMaxClipboardBytes ? c.announced : 0) + 5000);
    EXPECT_EQ(owner.PartsAsked() > 0, c.partsAsked) << owner.PartsAsked();
    // The window went on painting while the paste waited.
    if (c.partsAsked) {
      EXPECT_GE(paintsBeforeMessage, 5);
    }
    EXPECT_EQ(main->PageControl1->count(), 0);
    EXPECT_FALSE(main->PasteUnderWay());
    std::cout << c.name << ": Ctrl+V returned after " << keyMs << " ms, the paste ended after " << endedMs
              << " ms, " << paintsBeforeMessage << " paints meanwhile\n";
  }
}

TEST_F(MainWindowTest, ASecondPasteOrClosingTabsDuringASlowPasteChangesNothing) {
  AddPictureTab(40, 30);
  AddPictureTab(50, 20);
  IncrementalOwner owner(1000, 800);
  ASSERT_TRUE(fixtures::WaitFor([&] { return main->EditPaste1->isEnabled(); }));
  QString shown;
  ModalScript script;
  script.then(ModalScript::AcceptMessageBox(&shown));
  Key(Qt::Key_V, Qt::ControlModifier);
  ASSERT_TRUE(main->PasteUnderWay());
  Key(Qt::Key_V, Qt::ControlModifier);  // goes with the first
  main->FileClose1->trigger();
  EXPECT_EQ(main->PageControl1->count(), 1);
  ASSERT_TRUE(fixtures::WaitFor([&] { return !shown.isEmpty(); }, 30000));
  EXPECT_TRUE(shown.contains("não respondeu")) << shown.toStdString();
  EXPECT_EQ(main->PageControl1->count(), 1);
  EXPECT_EQ(main->ActivePage()->Tag->Picture().Width(), 40);
  EXPECT_FALSE(main->PasteUnderWay());
}
