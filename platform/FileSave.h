#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <functional>

// Outcome of SaveNewImageFile.
struct TSaveResult {
  bool ok = false;
  QString path;      // full path of the file written (when ok)
  QString fileName;  // its name without the folder, e.g. "IMG_4.jpg" (when ok)
  QString error;     // Portuguese text for the user (when !ok)
};

// Called with the chosen path after the free-name search and before the file
// is published under it (tests use it to race another writer).
using SaveBeforePublish = std::function<void(const QString& candidatePath)>;

// How many names from the first number a save tries before giving up.
constexpr int64_t kMaxNameSearch = 1000000;

// Whether folder (with or without a trailing '/') names an existing folder by
// exactly that text: absolute, no NUL, representable in the file-name
// encoding. Otherwise false with *error saying why (path elided).
bool CheckImageFolder(const QString& folder, QString* error = nullptr);

// Writes bytes as a new file "IMG_<n>.jpg" in folder (with or without a
// trailing '/'), n being the lowest number >= firstNumber whose name is free;
// at most kMaxNameSearch names are tried. Never overwrites: the file is
// written and flushed to disk first, as an anonymous file where the file
// system has them (nothing is left if the program dies), else under a hidden
// temporary name, and then published exclusively; when another process takes
// the name in between, the next free number is used. On any failure nothing
// is left behind (no partial file, no temporary file) and error says why.
// Empty bytes and folders CheckImageFolder refuses are refused.
TSaveResult SaveNewImageFile(const QString& folder, int64_t firstNumber, const QByteArray& bytes,
                             const SaveBeforePublish& beforePublish = {});

// The temporary name scheme's litter: removes ".IMG_<pid>_<hex>.tmp" files in
// folder whose writing process no longer exists and that were last written
// more than minAgeSeconds ago (a writer on another machine sharing the folder
// keeps its file fresh). Returns how many were removed.
int RemoveStaleTemporaryFiles(const QString& folder, int64_t minAgeSeconds = 600);

// Fills an open file; false (with *error set, or the file's error indicator)
// when it could not.
using TFileWriter = std::function<bool(std::FILE* file, QString* error)>;

// Replaces path as a whole: written beside it as an anonymous file (where the
// file system has them, else under a hidden temporary name), then renamed
// over it, so a failure never leaves it half-written, nor a temporary file
// behind; neither does a SIGTERM, SIGINT or SIGHUP that ends the program
// meanwhile. A new file gets the usual permissions, a replaced one keeps its
// own. False with *error ("path: why") when it could not.
[[nodiscard]] bool WriteFileAtomically(const QString& path, const TFileWriter& write, QString* error);
