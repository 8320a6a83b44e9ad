// Object lookup through the accessibility bus on a warm bus, against the X11
// window-from-point of the same click (the step that always comes first):
//   Qt, shallow: a button straight in a window;
//   Qt, deep:    a button inside 12 nested frames;
//   GTK 3:       zenity's question button and a row of its 200-row list.
// Goal: a few milliseconds a lookup, so the highlight keeps up with the pointer.
// Needs the accessibility bus (scripts/bench starts it).
#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "platform/Accessibility.h"
#include "platform/Screen.h"
#include "platform/Windows.h"

namespace {
constexpr int kRuns = 200;
constexpr int kNesting = 12;

// The child process: a window with a shallow and a deeply nested button.
int RunFixture() {
  QWidget window;
  window.setWindowTitle(QStringLiteral("bench"));
  auto* shallow = new QPushButton(QStringLiteral("raso"), &window);
  shallow->setGeometry(10, 10, 100, 30);
  QWidget* parent = &window;
  QRect inner(10, 50, 380, 340);
  for (int i = 0; i < kNesting; ++i) {
    auto* frame = new QFrame(parent);
    frame->setGeometry(inner);
    parent = frame;
    inner = QRect(5, 5, inner.width() - 10, inner.height() - 10);
  }
  (new QPushButton(QStringLiteral("fundo"), parent))->setGeometry(5, 5, 100, 30);
  window.setGeometry(200, 200, 400, 400);
  window.show();
  return QApplication::exec();
}

struct Program {
  QProcess process;
  platform::WindowHandle window = 0;
  bool Start(const QString& program, const QStringList& args, const QStringList& env) {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const QString& s : env) e.insert(s.section('=', 0, 0), s.section('=', 1));
    process.setProcessEnvironment(e);
    process.start(program, args);
    if (!process.waitForStarted(5000)) return false;
    QProcess find;
    find.start(QStringLiteral("sh"),
               {"-c", QStringLiteral("timeout 20 xdotool search --sync --onlyvisible --pid %1 "
                                     "| head -n1")
                          .arg(process.processId())});
    find.waitForFinished(25000);
    window = find.readAllStandardOutput().trimmed().toULong();
    return window != 0 && platform::WaitUntilViewable(window, 5000);
  }
  ~Program() {
    process.kill();
    process.waitForFinished(3000);
  }
};

struct Figures {
  double median = 0, p90 = 0;
};
Figures Time(const std::function<void()>& run) {
  std::vector<double> ms;
  for (int i = 0; i < kRuns; ++i) {
    QElapsedTimer t;
    t.start();
    run();
    ms.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms[ms.size() * 9 / 10]};
}

void Bench(const char* what, const Program& program, TPoint p) {
  platform::AccessibleWindow w;
  if (!platform::DescribeAccessibleWindow(platform::TopLevelWindow(program.window), &w)) {
    printf("%s: window not found\n", what);
    return;
  }
  // Wait for the program's bridge to register, then warm the bus up.
  platform::AccessibleControl control;
  QString error;
  QElapsedTimer wait;
  wait.start();
  while (!platform::AccessibleControlAt(w, p, &control, &error) && wait.elapsed() < 10000)
    QThread::msleep(50);
  if (wait.elapsed() >= 10000) {
    printf("%s: no control (%s)\n", what, qPrintable(error));
    return;
  }
  const Figures x11 = Time([&] { (void)platform::WindowFromPoint(p); });
  const Figures bus = Time([&] { (void)platform::AccessibleControlAt(w, p, &control); });
  printf(
      "%-32s %-14s %4dx%-4d  window-from-point median %.2f ms (p90 %.2f)  "
      "accessible lookup median %.2f ms (p90 %.2f)  ratio %.1f\n",
      what, qPrintable(control.Role), control.Rect.Width(), control.Rect.Height(), x11.median, x11.p90,
      bus.median, bus.p90, bus.median / x11.median);
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc > 1 && QByteArray(argv[1]) == "--fixture") return RunFixture();
  if (!platform::ConnectDisplay()) return 1;
  const QStringList bridge{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"};
  {
    Program qt;
    if (!qt.Start(QCoreApplication::applicationFilePath(), {"--fixture"}, bridge)) return 1;
    const TRect client = platform::ClientRect(qt.window);
    Bench("Qt, shallow button", qt, {client.Left + 50, client.Top + 25});
    // The innermost frame lies at (10, 50) + 5 per level below the first; the button 5 in, 100 x 30.
    const int inX = 10 + 5 * (kNesting - 1) + 5, inY = 50 + 5 * (kNesting - 1) + 5;
    Bench("Qt, button in 12 nested frames", qt, {client.Left + inX + 50, client.Top + inY + 15});
  }
  {
    Program gtk;
    if (gtk.Start(QStringLiteral("zenity"), {"--question", "--text=Guardar?", "--ok-label=Sim"}, {})) {
      const TRect client = platform::ClientRect(gtk.window);
      Bench("GTK 3, question button", gtk, {client.Right - 40, client.Bottom - 20});
    }
  }
  {
    QStringList rows{"--list", "--column=Linha", "--width=400", "--height=600"};
    for (int i = 0; i < 200; ++i) rows << QStringLiteral("linha %1").arg(i);
    Program gtk;
    if (gtk.Start(QStringLiteral("zenity"), rows, {})) {
      const TRect client = platform::ClientRect(gtk.window);
      Bench("GTK 3, row of a 200-row list", gtk, {client.Left + 100, client.Top + 120});
    }
  }
  return 0;
}
