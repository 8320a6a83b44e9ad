#include "platform/Jpeg.h"

#include "platform/Error.h"
#include "platform/ImageMemory.h"
#include "platform/JpegCompress.h"
#include "platform/JpegErrors.h"

#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// ---- decompression ------------------------------------------------------

// Whether some scan of the stream has no entropy-coded data at all. libjpeg
// warns when Huffman-coded data runs into a marker, but arithmetic coding may
// legally meet one (it decodes zeros from then on), so a file cut down to its
// headers would otherwise decode as a flat grey picture.
bool HasEmptyScan(const QByteArray& data) {
  const auto* d = reinterpret_cast<const uchar*>(data.constData());
  const qsizetype end = data.size();
  qsizetype pos = 2;  // after SOI
  while (pos < end) {
    if (d[pos] != 0xff) return false;  // not a marker: libjpeg reports it
    while (pos < end && d[pos] == 0xff) ++pos;
    if (pos >= end) return false;
    const uchar marker = d[pos++];
    if (marker == 0xd9) return false;                                    // EOI
    if ((marker >= 0xd0 && marker <= 0xd7) || marker == 0x01) continue;  // no length
    if (pos + 2 > end) return false;
    const qsizetype length = (qsizetype(d[pos]) << 8) | d[pos + 1];
    if (length < 2) return false;
    pos += length;
    if (marker != 0xda) continue;
    // Entropy-coded data runs to the next marker other than a stuffed zero or a restart.
    qsizetype dataBytes = 0;
    while (pos < end) {
      if (d[pos] != 0xff) {
        ++dataBytes, ++pos;
        continue;
      }
      qsizetype next = pos + 1;
      while (next < end && d[next] == 0xff) ++next;
      if (next >= end) break;
      if (d[next] == 0x00) {
        ++dataBytes, pos = next + 1;
      } else if (d[next] >= 0xd0 && d[next] <= 0xd7) {
        pos = next + 1;
      } else {
        break;
      }
    }
    if (dataBytes == 0) return true;
  }
  return false;
}

struct Decoder;

struct ProgressMonitor {
  jpeg_progress_mgr pub;
  Decoder* decoder;
  const JpegProgress* callback;
  const std::atomic<bool>* cancel;
  int lastPercent;
  // The scan whose blocks were last counted, and the blocks all scans so far visit.
  int countedScan;
  int64_t blockVisits;
  int64_t blockBudget;
};

struct Decoder {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  ProgressMonitor progress;
  QImage image;
  std::vector<JSAMPLE> cmykRow;
  JDIMENSION width = 0, height = 0;  // as the header claims
  bool tooLarge = false;
  bool implausible = false;
  bool noMemory = false;
  bool tooManyScans = false;
  bool tooMuchWork = false;
  bool cancelled = false;
};

// Every 8 x 8 block of every component, at the picture's full resolution.
int64_t PictureBlocks(const jpeg_decompress_struct& cinfo) {
  int64_t blocks = 0;
  for (int i = 0; i < cinfo.num_components; ++i)
    blocks += int64_t(cinfo.comp_info[i].width_in_blocks) * cinfo.comp_info[i].height_in_blocks;
  return blocks;
}

// Each scan of a progressive stream passes over every block of its
// components, however few bytes it holds: the decode's work is the blocks
// its scans visit. Stops the decode (back to Decompress's setjmp) past the
// limits, or when the caller cancels.
void CheckWork(ProgressMonitor* monitor, j_decompress_ptr cinfo) {
  Decoder* d = monitor->decoder;
  if (monitor->cancel && monitor->cancel->load(std::memory_order_relaxed)) {
    d->cancelled = true;
  } else if (cinfo->input_scan_number != monitor->countedScan) {
    monitor->countedScan = cinfo->input_scan_number;
    if (cinfo->input_scan_number > kMaxJpegScans) d->tooManyScans = true;
    for (int i = 0; i < cinfo->comps_in_scan; ++i)
      monitor->blockVisits +=
          int64_t(cinfo->cur_comp_info[i]->width_in_blocks) * cinfo->cur_comp_info[i]->height_in_blocks;
    if (monitor->blockVisits > monitor->blockBudget) d->tooMuchWork = true;
  }
  if (d->cancelled || d->tooManyScans || d->tooMuchWork) std::longjmp(d->err.jump, 1);
}

void OnProgress(j_common_ptr common) {
  auto* monitor = reinterpret_cast<ProgressMonitor*>(common->progress);
  CheckWork(monitor, reinterpret_cast<j_decompress_ptr>(common));
  if (!monitor->callback) return;
  const jpeg_progress_mgr& p = monitor->pub;
  if (p.total_passes <= 0 || p.pass_limit <= 0) return;
  double done =
      (double(p.completed_passes) + double(p.pass_counter) / double(p.pass_limit)) / double(p.total_passes);
  int percent = int(done * 100.0);
  percent = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
  // libjpeg's pass estimates can grow for progressive files: report rises only.
  if (percent <= monitor->lastPercent) return;
  monitor->lastPercent = percent;
  (*monitor->callback)(TProgressStage::psRunning, percent);
}

void CmykRowToRgb32(const JSAMPLE* in, uint32_t* out, JDIMENSION width, bool inverted) {
  for (JDIMENSION x = 0; x < width; ++x, in += 4) {
    unsigned c = in[0], m = in[1], y = in[2], k = in[3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    // Adobe's files store the inks inverted: the value is already 255 - ink.
    const unsigned r = c * k / 255, g = m * k / 255, b = y * k / 255;
    out[x] = 0xff000000u | (r << 16) | (g << 8) | b;
  }
}

bool Decompress(Decoder* d, const QByteArray& data, const JpegProgress* progress,
                const std::atomic<bool>* cancel) {
  d->cinfo.err = &d->err.pub;
  InitErrors(&d->err);
  jpeg_create_decompress(&d->cinfo);
  if (setjmp(d->err.jump)) {
    jpeg_destroy_decompress(&d->cinfo);
    return false;
  }
  jpeg_mem_src(&d->cinfo, reinterpret_cast<const unsigned char*>(data.constData()),
               static_cast<unsigned long>(data.size()));
  jpeg_read_header(&d->cinfo, TRUE);
  // Watched from the first scan's data on: the header reads no entropy data.
  d->progress.pub.progress_monitor = OnProgress;
  d->progress.decoder = d;
  d->progress.callback = progress && *progress ? progress : nullptr;
  d->progress.cancel = cancel;
  d->progress.lastPercent = -1;
  d->progress.countedScan = 0;
  d->progress.blockVisits = 0;
  d->progress.blockBudget = JpegBlockVisitBudget(PictureBlocks(d->cinfo));
  d->cinfo.progress = &d->progress.pub;
  d->width = d->cinfo.image_width;
  d->height = d->cinfo.image_height;
  if (int64_t(d->width) * int64_t(d->height) > kMaxPicturePixels) {
    d->tooLarge = true;
    jpeg_destroy_decompress(&d->cinfo);
    return false;
  }
  if (!PlausiblePictureSize(int64_t(d->width) * int64_t(d->height), data.size())) {
    d->implausible = true;
    jpeg_destroy_decompress(&d->cinfo);
    return false;
  }
  const bool cmyk = d->cinfo.jpeg_color_space == JCS_CMYK || d->cinfo.jpeg_color_space == JCS_YCCK;
  // B, G, R, X is the memory order of 0xffRRGGBB words; the library fills the
  // fourth byte with 0xff, as an RGB32 image must hold.
  d->cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
  jpeg_start_decompress(&d->cinfo);

  const JDIMENSION width = d->cinfo.output_width, height = d->cinfo.output_height;
  d->image = AllocateImage(int(width), int(height));
  if (d->image.isNull()) {
    d->noMemory = true;
    jpeg_destroy_decompress(&d->cinfo);
    return false;
  }
  if (cmyk) {
    d->cmykRow.resize(size_t(width) * 4);
    JSAMPROW row = d->cmykRow.data();
    const bool inverted = d->cinfo.saw_Adobe_marker;
    while (d->cinfo.output_scanline < height) {
      const JDIMENSION y = d->cinfo.output_scanline;
      jpeg_read_scanlines(&d->cinfo, &row, 1);
      CmykRowToRgb32(row, reinterpret_cast<uint32_t*>(d->image.scanLine(int(y))), width, inverted);
    }
  } else {
    // Decode straight into the image's rows.
    uchar* bits = d->image.bits();
    const qsizetype stride = d->image.bytesPerLine();
    JSAMPROW rows[16];
    while (d->cinfo.output_scanline < height) {
      const JDIMENSION y = d->cinfo.output_scanline;
      const JDIMENSION count = std::min<JDIMENSION>(16, height - y);
      for (JDIMENSION i = 0; i < count; ++i) rows[i] = bits + qsizetype(y + i) * stride;
      jpeg_read_scanlines(&d->cinfo, rows, count);
    }
  }
  jpeg_finish_decompress(&d->cinfo);
  jpeg_destroy_decompress(&d->cinfo);
  return true;
}

}  // namespace

QString ImplausibleSizeText(int64_t width, int64_t height) {
  return QStringLiteral(
             "O ficheiro está danificado: declara %1 x %2 pixels, mais do que os seus dados podem conter.")
      .arg(width)
      .arg(height);
}

QString TooLargePictureText(int64_t width, int64_t height) {
  return QStringLiteral("A imagem é demasiado grande: %1 x %2 pixels (o máximo são %3 pixels).")
      .arg(width)
      .arg(height)
      .arg(kMaxPicturePixels);
}

bool IsJpegData(const QByteArray& data) {
  return data.size() >= 3 && uchar(data[0]) == 0xff && uchar(data[1]) == 0xd8 && uchar(data[2]) == 0xff;
}

QByteArray EncodeJpeg(const TBitmap& bitmap, int quality, QString* error) {
  if (bitmap.Empty()) {
    Fail(error, QStringLiteral("A imagem está vazia."));
    return {};
  }
  // The encoder reads 0xffRRGGBB words; any other layout is converted first.
  QImage converted;
  const QImage* image = &bitmap.Image();
  if (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32) {
    converted = image->convertToFormat(QImage::Format_RGB32);
    if (converted.isNull()) {
      Fail(error, QStringLiteral("Memória insuficiente para codificar a imagem."));
      return {};
    }
    image = &converted;
  }
  return CompressJpeg({image->constBits(), image->bytesPerLine(), image->width(), image->height()}, quality,
                      error);
}

int64_t JpegBlockVisitBudget(int64_t pictureBlocks) {
  return kJpegFreeBlockVisits + pictureBlocks * kJpegVisitsPerBlock;
}

bool DecodeJpeg(const QByteArray& data, TBitmap* bitmap, const JpegProgress& progress, QString* error,
                const std::atomic<bool>* cancel) {
  if (progress) progress(TProgressStage::psStarting, 0);
  bool ok = false;
  if (!IsJpegData(data)) {
    Fail(error, QStringLiteral("O ficheiro não é uma imagem JPEG."));
  } else if (HasEmptyScan(data)) {
    Fail(error, QStringLiteral("Imagem JPEG danificada: falta a imagem depois do cabeçalho."));
  } else
    try {
      auto d = std::make_unique<Decoder>();
      ok = Decompress(d.get(), data, &progress, cancel);
      if (ok) {
        bitmap->Image() = std::move(d->image);
        bitmap->SetPixelFormat(TPixelFormat::pf24bit);
      } else if (d->tooLarge) {
        Fail(error, TooLargePictureText(d->width, d->height));
      } else if (d->implausible) {
        Fail(error, ImplausibleSizeText(d->width, d->height));
      } else if (d->cancelled) {
        Fail(error, QStringLiteral("A leitura da imagem foi cancelada."));
      } else if (d->tooManyScans) {
        Fail(error,
             QStringLiteral("Imagem JPEG recusada: tem mais de %1 passagens (scans).").arg(kMaxJpegScans));
      } else if (d->tooMuchWork) {
        Fail(error, QStringLiteral("Imagem JPEG recusada: as suas passagens (scans) pedem demasiado trabalho "
                                   "para uma imagem de %1 x %2 pixels.")
                        .arg(d->width)
                        .arg(d->height));
      } else if (d->noMemory) {
        Fail(error, QStringLiteral("Memória insuficiente para a imagem (%1 x %2 pixels).")
                        .arg(d->width)
                        .arg(d->height));
      } else {
        Fail(error, QStringLiteral("Imagem JPEG danificada: %1").arg(LibraryError(d->err)));
      }
    } catch (const std::bad_alloc&) {
      ok = false;
      Fail(error, QStringLiteral("Memória insuficiente para a imagem."));
    }
  if (progress) progress(TProgressStage::psEnding, 100);
  return ok;
}
