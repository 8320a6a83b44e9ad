#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

#include "platform/Bitmap.h"

// Stage of a picture's decoding, as reported to a progress callback.
enum class TProgressStage { psStarting, psRunning, psEnding };

// Progress callback: psStarting (0) once, psRunning with a rising percentage
// 0..100 (only when it changes), psEnding (100) once, also after a failure.
using JpegProgress = std::function<void(TProgressStage stage, int percentDone)>;

// Largest picture any decoder accepts (width * height); anything larger is
// refused before a pixel is allocated.
constexpr int64_t kMaxPicturePixels = int64_t(1) << 28;

// Quality used for every JPEG file the program writes.
constexpr int kJpegQuality = 90;

// True when data starts like a JPEG stream (SOI marker followed by a marker).
bool IsJpegData(const QByteArray& data);

// Compresses bitmap as a baseline, sequential colour JPEG with the library's
// default parameters at the given quality. Returns an empty array (and sets
// *error) for an empty bitmap or when the library fails.
QByteArray EncodeJpeg(const TBitmap& bitmap, int quality = kJpegQuality, QString* error = nullptr);

// Decodes a JPEG stream into *bitmap (RGB32). A damaged or truncated stream,
// a picture larger than kMaxPicturePixels or a failed allocation returns
// false with *error set and leaves *bitmap untouched.
bool DecodeJpeg(const QByteArray& data, TBitmap* bitmap, const JpegProgress& progress = {},
                QString* error = nullptr);
