// Capture-to-file as a whole process, the way a shortcut key runs it:
//   lumeda-captura --capture desktop -o f.jpg
// against scrot -o -q 90 f.jpg and against bare_capture (XShmGetImage +
// libjpeg-turbo at quality 90), interleaved, median wall and CPU time of each.
// Also checks that our file is byte-identical to the bare program's.
//   bench_commandline [OTHER_PROGRAM]   also runs another build of ours (before/after)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Sample {
  double wallMs, cpuMs;
};

double CpuMs(const rusage& r) {
  return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
}

// Runs argv once; false when it cannot be run or fails.
bool RunOnce(const std::vector<std::string>& argv, Sample* s) {
  QElapsedTimer t;
  t.start();
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  s->wallMs = double(t.nsecsElapsed()) / 1e6;
  s->cpuMs = CpuMs(usage);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir dir;
  const std::string ours = dir.filePath("ours.jpg").toStdString(),
                    bare = dir.filePath("bare.jpg").toStdString(),
                    scrot = dir.filePath("scrot.jpg").toStdString(),
                    other = dir.filePath("other.jpg").toStdString();
  struct Contender {
    const char* name;
    std::vector<std::string> argv;
    std::vector<double> wall, cpu;
  };
  std::vector<Contender> contenders = {
      {"lumeda-captura --capture desktop", {LUMEDA_PROGRAM, "--capture", "desktop", "-o", ours}, {}, {}},
      {"scrot -o -q 90", {"scrot", "-o", "-q", "90", scrot}, {}, {}},
      {"bare XShmGetImage + libjpeg-turbo", {BARE_CAPTURE, bare}, {}, {}},
  };
  if (argc > 1)
    contenders.push_back(
        {"other build --capture desktop", {argv[1], "--capture", "desktop", "-o", other}, {}, {}});
  constexpr int kWarmUp = 3, kRuns = 31;
  for (int i = 0; i < kWarmUp + kRuns; ++i)
    for (Contender& c : contenders) {
      Sample s{};
      if (!RunOnce(c.argv, &s)) {
        std::printf("%s: failed to run (is it installed?)\n", c.name);
        return 1;
      }
      if (i < kWarmUp) continue;
      c.wall.push_back(s.wallMs);
      c.cpu.push_back(s.cpuMs);
    }
  for (const Contender& c : contenders)
    std::printf("%-36s wall %7.1f ms  cpu %7.1f ms (medians of %d)\n", c.name, Median(c.wall), Median(c.cpu),
                kRuns);
  const double cpuRatio = Median(contenders[0].cpu) / Median(contenders[2].cpu);
  std::printf("cpu vs bare program: %.3fx   wall vs scrot: %.3fx   cpu vs scrot: %.3fx\n", cpuRatio,
              Median(contenders[0].wall) / Median(contenders[1].wall),
              Median(contenders[0].cpu) / Median(contenders[1].cpu));
  QFile a(QString::fromStdString(ours)), b(QString::fromStdString(bare));
  const bool same = a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) && a.readAll() == b.readAll();
  std::printf("output byte-identical to the bare program's: %s\n", same ? "yes" : "NO");
  return same ? 0 : 1;
}
