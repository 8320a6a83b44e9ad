// Writes the Wayland bed's output pictures (output-1.png, output-2.png) into
// the folder given.
#include <QDir>
#include <QString>
#include <cstdio>

#include "Backgrounds.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  for (int output : {1, 2})
    if (!bed::Background(output).save(dir.filePath(QStringLiteral("output-%1.png").arg(output)))) return 1;
  return 0;
}
