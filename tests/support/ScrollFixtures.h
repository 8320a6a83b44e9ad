#pragma once
// Programs that scroll, run as processes of their own for the scrolling
// capture's tests, and the content they show rendered whole.
#include <QImage>
#include <QProcess>
#include <QStringList>

#include "platform/Windows.h"
#include "support/CaptureFixtures.h"
#include "support/ScrollContent.h"
#include "support/XServer.h"

namespace fixtures {

inline QImage ContentImage(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, ContentPixel(x, y));
  return image;
}

// A program that prints its window's id on its first line of output, its
// content on the screen once this is made; killed when this goes away.
class WindowProcess {
 public:
  WindowProcess(const QString& program, const QStringList& args) {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(program, args);
    WaitFor([&] { return process_.canReadLine() || process_.state() == QProcess::NotRunning; }, 10000);
    Window = process_.readLine().trimmed().toULong(nullptr, 16);
    if (Window) {
      EXPECT_TRUE(WaitFor([&] { return platform::WaitUntilViewable(Window, 0) && ShowsContent(args); }))
          << qPrintable(program) << ": its window never showed its content";
    }
  }
  ~WindowProcess() { Kill(); }
  // Ends the program now; its window is gone when this returns.
  void Kill() {
    process_.kill();
    process_.waitForFinished(3000);
    if (Window) WaitFor([&] { return !platform::IsWindow(Window); });
  }
  // The wheel clicks (buttons 4 to 7) its window received so far: all that
  // the X server delivered to it before this call.
  int WheelClicks() {
    testx::SendMark(Window);
    ++marks_;
    EXPECT_TRUE(WaitFor([&] {
      printed_ += process_.readAllStandardOutput();
      return printed_.count("mark\n") >= marks_;
    })) << "the window never took the mark";
    return int(printed_.count("wheel "));
  }
  platform::WindowHandle Window = 0;

 private:
  // The fixtures show their content from its top-left corner; args begin as
  // Geometry() makes them.
  bool ShowsContent(const QStringList& args) const {
    const TRect client = platform::ClientRect(Window);
    const QSize shown =
        QSize(client.Width(), client.Height()).boundedTo(QSize(args[4].toInt(), args[5].toInt()));
    return Reference(TRect::FromSize(client.Left, client.Top, shown.width(), shown.height())) ==
           ContentImage(shown.width(), shown.height());
  }
  QProcess process_;
  QByteArray printed_;  // its output after the window's id
  int marks_ = 0;
};

// The fixtures take: left top width height contentWidth contentHeight.
inline QStringList Geometry(int x, int y, int w, int h, int cw, int ch) {
  return {QString::number(x), QString::number(y),  QString::number(w),
          QString::number(h), QString::number(cw), QString::number(ch)};
}

}  // namespace fixtures
