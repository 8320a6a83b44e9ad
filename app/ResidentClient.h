#pragma once
// The command line's way to a resident instance (or a running main window)
// of the same user on the same display: the capture runs there, with the
// program already loaded, and the picture comes back here to be written by
// this process's own rules. Plain sockets: it runs in the small executable.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include "app/CommandLine.h"
#include "platform/JpegCompress.h"

// How long the other side has to take a request before this process
// captures by itself.
constexpr int kResidentAnswerTimeoutMs = 300;
// Longest failure text that travels back.
constexpr qsizetype kMaxServedFailureBytes = 4096;

// What became of a request sent to the resident instance.
struct TServedCapture {
  enum class TStatus { NotServed, Picture, Picked, Cancelled, Failed };
  TStatus Status = TStatus::NotServed;
  // Not served because one holds the channel without answering in time.
  bool NoAnswer = false;
  int Width = 0, Height = 0;
  QByteArray Pixels;  // Picture: rows of 32-bit 0xffRRGGBB pixels
  QString Window;     // Picked: the id as printed
  QString Error;      // Failed: the line to print
  QString Note;       // Picture: a line to print beside it (see TCaptureOutcome)

  TPixelRows Rows() const {
    return {reinterpret_cast<const unsigned char*>(Pixels.constData()), std::ptrdiff_t(Width) * 4, Width,
            Height};
  }
};

// Sends r (read from args) to the resident instance and waits for its
// outcome. NotServed when none of this user listens, or none answers within
// kResidentAnswerTimeoutMs, or it went away before answering.
TServedCapture CaptureThroughResident(const QStringList& args, const TCliRequest& r);

// The request line and words as they travel: "capture <bytes>\n" and the
// arguments, each ended by a zero byte.
QByteArray ResidentRequest(const QStringList& args);
QStringList ResidentRequestArguments(const QByteArray& words);
