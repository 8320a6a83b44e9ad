// The wlroots screen copies away from a compositor: a filled buffer read in
// each format the compositor may offer, and a compositor that never answers
// or drops the connection, each ending in a clear message.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstring>
#include <thread>

#include "platform/wlroots/ScreenCopy.h"
#include "support/ScopedEnv.h"

namespace {

using platform::wlroots::CopyOutputs;
using platform::wlroots::FrameToImage;

// A 3 × 2 picture with a colour of its own in every pixel.
QRgb Expected(int x, int y) { return qRgb(10 + x * 40, 20 + y * 100, 200 - x * 30 - y); }

// The picture as the compositor lays it out: 4 bytes a pixel in the order
// given (indices of red, green, blue within the pixel), rows padded to stride.
std::vector<uchar> Buffer(int red, int green, int blue, int stride, bool bottomFirst) {
  std::vector<uchar> data(size_t(stride) * 2, 0x5a);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      uchar* p = data.data() + (bottomFirst ? 1 - y : y) * stride + x * 4;
      p[red] = uchar(qRed(Expected(x, y)));
      p[green] = uchar(qGreen(Expected(x, y)));
      p[blue] = uchar(qBlue(Expected(x, y)));
      p[3] = 0x00;  // alpha or padding: the picture is opaque all the same
    }
  return data;
}

TEST(WlrFrames, EachOfferedFormatReadsAsTheSameOpaquePicture) {
  struct Case {
    const char* name;
    uint32_t format;
    int red, blue;  // byte positions in memory
    int stride;
    bool yInvert;
  } const cases[] = {
      {"XRGB8888", 1, 2, 0, 12, false},
      {"ARGB8888", 0, 2, 0, 12, false},
      {"XBGR8888", 0x34324258, 0, 2, 12, false},
      {"ABGR8888", 0x34324241, 0, 2, 12, false},
      {"XRGB8888 padded rows", 1, 2, 0, 16, false},
      {"XRGB8888 bottom row first", 1, 2, 0, 12, true},
  };
  for (const Case& c : cases) {
    const std::vector<uchar> data = Buffer(c.red, 1, c.blue, c.stride, c.yInvert);
    QImage image;
    QString error;
    ASSERT_TRUE(FrameToImage(c.format, 3, 2, c.stride, c.yInvert, data.data(), &image, &error))
        << c.name << ": " << error.toStdString();
    ASSERT_EQ(image.size(), QSize(3, 2)) << c.name;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        EXPECT_EQ(image.pixel(x, y), Expected(x, y) | 0xff000000u) << c.name << " at " << x << "," << y;
  }
}

TEST(WlrFrames, UnreadableBuffersAreRefusedWithTheReason) {
  const std::vector<uchar> data(64, 0);
  struct Case {
    uint32_t format;
    int width, height, stride;
    const char* says;
  } const cases[] = {
      {0x36314752, 2, 2, 8, "RG16"},        // a 16-bit format we do not read, named
      {0x30335258, 2, 2, 8, "XR30"},        // 10 bits a channel
      {1, 3, 2, 8, "3 × 2"},                // rows shorter than the pixels
      {1, 0, 2, 8, "0 × 2"},                // no picture at all
      {1, 1 << 20, 1 << 10, 1 << 22, "×"},  // larger than any picture the program holds
  };
  for (const Case& c : cases) {
    QImage image(1, 1, QImage::Format_RGB32);
    QString error;
    EXPECT_FALSE(FrameToImage(c.format, c.width, c.height, c.stride, false, data.data(), &image, &error));
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.says))) << error.toStdString();
    EXPECT_EQ(image.size(), QSize(1, 1)) << "the picture given is left as it was";
  }
}

// A Wayland socket whose far end never speaks, or hangs up as soon as the client is there.
TEST(WlrFrames, ACompositorThatDoesNotAnswerCostsAMessageNotAHang) {
  struct Case {
    bool hangUp;
    const char* says;
  } const cases[] = {{false, "não entregou a cópia do ecrã em 300 ms"}, {true, "caiu"}};
  for (const Case& c : cases) {
    QTemporaryDir dir;
    const QByteArray path = (dir.path() + QStringLiteral("/wayland-silent")).toLocal8Bit();
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    std::thread far([&] {
      if (!c.hangUp) return;
      const int peer = accept(listener, nullptr, nullptr);
      if (peer >= 0) close(peer);
    });
    ScopedEnv display("WAYLAND_DISPLAY", path.constData());
    std::vector<platform::wlroots::TOutputCopy> copies;
    QString error;
    EXPECT_FALSE(CopyOutputs({QStringLiteral("HEADLESS-1")}, 300, &copies, &error));
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.says))) << error.toStdString();
    EXPECT_TRUE(copies.empty());
    far.join();
    close(listener);
  }
}

}  // namespace
