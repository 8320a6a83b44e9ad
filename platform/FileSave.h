#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>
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

// Writes bytes as a new file "IMG_<n>.jpg" in folder (with or without a
// trailing '/'), n being the lowest number >= firstNumber whose name is free.
// Never overwrites: the file is written and flushed to disk under a temporary
// name first and then published exclusively; when another process takes the
// name in between, the next free number is used. On any failure nothing is
// left behind (no partial file, no temporary file) and error says why.
// Empty bytes are refused (no 0-byte files).
TSaveResult SaveNewImageFile(const QString& folder, int64_t firstNumber, const QByteArray& bytes,
                             const SaveBeforePublish& beforePublish = {});
