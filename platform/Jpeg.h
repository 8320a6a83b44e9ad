#pragma once
#include <QByteArray>
#include <QString>
#include <atomic>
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

// Below kPlausibleAnyPixels any amount of data is believed; above it a file
// must hold at least one byte per kMaxPixelsPerDataByte pixels it declares
// (far beyond what any accepted format compresses real pictures to), so that
// a few hundred bytes cannot make the program allocate hundreds of megabytes.
constexpr int64_t kPlausibleAnyPixels = int64_t(1) << 24;
constexpr int64_t kMaxPixelsPerDataByte = int64_t(1) << 16;
constexpr bool PlausiblePictureSize(int64_t pixels, int64_t dataBytes) {
  return pixels <= kPlausibleAnyPixels || pixels <= dataBytes * kMaxPixelsPerDataByte;
}

// The refusal of a picture that fails PlausiblePictureSize.
QString ImplausibleSizeText(int64_t width, int64_t height);
// The refusal of a picture above kMaxPicturePixels.
QString TooLargePictureText(int64_t width, int64_t height);

// A progressive stream may legally split its picture into hundreds of scans,
// each of which costs a pass over the whole picture. Real encoders write
// about ten (up to 18 for CMYK); more than kMaxJpegScans is refused, as
// libjpeg-turbo's own tools do with -maxscans.
constexpr int kMaxJpegScans = 100;
// The blocks a decode may visit, summed over its scans: kJpegVisitsPerBlock
// times the picture's blocks (a simple progression visits each about five
// times), plus kJpegFreeBlockVisits so that small pictures are bounded by
// the scan count alone.
constexpr int64_t kJpegVisitsPerBlock = 16;
constexpr int64_t kJpegFreeBlockVisits = int64_t(1) << 20;
int64_t JpegBlockVisitBudget(int64_t pictureBlocks);

// Quality used for every JPEG file the program writes.
constexpr int kJpegQuality = 90;

// True when data starts like a JPEG stream (SOI marker followed by a marker).
bool IsJpegData(const QByteArray& data);

// Compresses bitmap as a baseline, sequential colour JPEG with the library's
// default parameters at the given quality. Returns an empty array (and sets
// *error) for an empty bitmap or when the library fails.
QByteArray EncodeJpeg(const TBitmap& bitmap, int quality = kJpegQuality, QString* error = nullptr);

// Decodes a JPEG stream into *bitmap (RGB32). A damaged or truncated stream
// (with either entropy coding: a scan without data is truncated too), a
// picture larger than kMaxPicturePixels or than its data can plausibly hold,
// a stream beyond the scan limits, a failed allocation, or *cancel turning
// true during the decode returns false with *error set and leaves *bitmap
// untouched. Safe on any thread; progress is called on the decoding one.
bool DecodeJpeg(const QByteArray& data, TBitmap* bitmap, const JpegProgress& progress = {},
                QString* error = nullptr, const std::atomic<bool>* cancel = nullptr);
