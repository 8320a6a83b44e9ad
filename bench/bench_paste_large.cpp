// Pasting a large picture from another program: a 16000 x 16000 PNG (8 and
// 16 bits per channel) offered by xclip and pasted into the main window. For
// each, a child process reports the longest the window's event loop went
// without turning during the paste and its peak resident memory (VmHWM),
// beside the peak of decoding the same file alone (TPicture::LoadFromFile).
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "RepeatedRowPng.h"
#include "app/FrmMain.h"
#include "app/Program.h"
#include "platform/Picture.h"

namespace {

constexpr int kSide = 16000;
constexpr int kTickMs = 10;
constexpr int kPasteDeadlineMs = 180000;

// An RGB PNG of kSide x kSide with `bits` bits per channel: one gradient row
// repeated, so that the file stays small (about 1 MB) while the picture is not.
bool WritePng(const QString& path, int bits) {
  const int bytesPerPixel = 3 * bits / 8;
  QByteArray row(1 + kSide * bytesPerPixel, '\0');
  for (int i = 1; i < row.size(); ++i) row[i] = char(i / bytesPerPixel);
  return WriteRepeatedRowPng(path, kSide, bits, 2, 9, row);
}

// This process's peak resident memory in MiB.
double PeakMiB() {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return -1;
}

// Child: decodes path alone.
int DecodeAlone(const QString& path) {
  TPicture picture;
  QString error;
  if (!picture.LoadFromFile(path, {}, &error)) {
    std::printf("refused: %s\n", qPrintable(error));
    return 1;
  }
  std::printf("%.0f\n", PeakMiB());
  return 0;
}

// Child: pastes path from xclip into the main window.
int Paste(int argc, char** argv, const QString& path) {
  QApplication app(argc, argv);
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  TProgramWindows windows;
  windows.Create();
  TFormMain& main = *windows.main;
  main.show();
  QProcess xclip;
  xclip.start("xclip", {"-quiet", "-selection", "clipboard", "-t", "image/png", "-i", path});
  if (!xclip.waitForStarted()) return 1;
  QElapsedTimer clock;
  clock.start();
  while (!main.EditPaste1->isEnabled() && clock.elapsed() < 10000)
    app.processEvents(QEventLoop::WaitForMoreEvents, 50);
  const double baseline = PeakMiB();
  qint64 last = 0, worst = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    worst = std::max(worst, clock.elapsed() - last);
    last = clock.elapsed();
  });
  bool ended = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (main.PageControl1->count() > 0 || clock.elapsed() > kPasteDeadlineMs) ended = true;
  });
  clock.restart();
  tick.start(kTickMs);
  watch.start(kTickMs);
  main.EditPaste1->trigger();
  while (!ended) app.processEvents(QEventLoop::WaitForMoreEvents, 50);
  const qint64 took = clock.elapsed();
  xclip.terminate();
  xclip.waitForFinished();
  if (main.PageControl1->count() == 0) {
    std::printf("no tab\n");
    return 1;
  }
  std::printf("%lld %lld %.0f %.0f\n", static_cast<long long>(took), static_cast<long long>(worst), baseline,
              PeakMiB());
  return 0;
}

QList<QByteArray> RunChild(const QString& self, const QStringList& args) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(self, args);
  child.waitForFinished(-1);
  return child.readAllStandardOutput().trimmed().split(' ');
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && QByteArray(argv[1]) == "decode") return DecodeAlone(QString::fromLocal8Bit(argv[2]));
  if (argc == 3 && QByteArray(argv[1]) == "paste") return Paste(argc, argv, QString::fromLocal8Bit(argv[2]));
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  const QString self = QCoreApplication::applicationFilePath();
  std::printf("%-22s %9s %10s %14s %12s %14s\n", "picture", "file KiB", "paste ms", "worst stall ms",
              "paste MiB", "decode MiB");
  int failures = 0;
  for (const int bits : {8, 16}) {
    const QString path = dir.filePath(QString("big%1.png").arg(bits));
    const QString name = QString("PNG %1-bit RGB %2^2").arg(bits).arg(kSide);
    if (!WritePng(path, bits)) {
      std::printf("%-22s could not be written\n", qPrintable(name));
      ++failures;
      continue;
    }
    const QList<QByteArray> paste = RunChild(self, {"paste", path});
    const QList<QByteArray> decode = RunChild(self, {"decode", path});
    if (paste.size() != 4 || decode.size() != 1) {
      std::printf("%-22s failed: %s / %s\n", qPrintable(name), paste.join(' ').constData(),
                  decode.join(' ').constData());
      ++failures;
      continue;
    }
    // The paste's own peak above the window's.
    std::printf("%-22s %9lld %10s %14s %12.0f %14s\n", qPrintable(name), QFile(path).size() / 1024,
                paste[0].constData(), paste[1].constData(), paste[3].toDouble() - paste[2].toDouble(),
                decode[0].constData());
    QFile::remove(path);
  }
  return failures == 0 ? 0 : 1;
}
