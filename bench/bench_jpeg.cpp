// JPEG save and open speed against libjpeg-turbo's own work on the same data,
// measured in the same run:
//   save: EncodeJpeg of a 3840x2160 picture vs a plain jpeg_compress loop over
//         RGB rows at quality 90 (what cjpeg does after reading its PPM);
//   open: TPicture::LoadFromFile of a 6000x4000 JPEG file vs djpeg -outfile
//         /dev/null on it, and vs reading the file plus a plain
//         jpeg_decompress loop into RGB rows (into a reused buffer: the pure
//         decoding work; into a new buffer: what holding the picture costs).
// Goals: both ratios <= 1.15.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <jpeglib.h>

#include "platform/FileSave.h"
#include "platform/Jpeg.h"
#include "platform/Picture.h"
#include "tests/platform/PictureFixtures.h"

namespace {

// Screen- and photo-like content: gradients, noise, flat areas and edges.
TBitmap MakePicture(int width, int height) {
  TBitmap bitmap(width, height);
  uint32_t state = 12345u;
  for (int y = 0; y < height; ++y) {
    uint32_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      const uint32_t noise = (state >> 24) & 0x0f;
      uint32_t r = ((x * 255) / width + noise) & 0xff;
      uint32_t g = ((y * 255) / height + (noise >> 1)) & 0xff;
      uint32_t b = ((x + y) / 7 + noise) & 0xff;
      const int block = (x / 240 + y / 135) % 4;
      if (block == 0) r = g = b = 236;                                            // flat window area
      if (block == 1 && (y % 18) < 12 && ((x * 7 + y) % 11) < 6) r = g = b = 30;  // text-like strokes
      row[x] = 0xff000000u | (r << 16) | (g << 8) | b;
    }
  }
  return bitmap;
}

double BestMs(int runs, const std::function<void()>& work) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer t;
    t.start();
    work();
    best = std::min(best, t.nsecsElapsed() / 1e6);
  }
  return best;
}

QByteArray ReferenceCompress(const std::vector<unsigned char>& rgb, int width, int height) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = JDIMENSION(width);
  c.image_height = JDIMENSION(height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&rgb[size_t(c.next_scanline) * size_t(width) * 3]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
  free(out);
  return bytes;
}

size_t ReferenceDecompressFile(const QString& path, std::vector<unsigned char>* rgb) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return 0;
  const QByteArray data = file.readAll();
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(data.constData()),
               static_cast<unsigned long>(data.size()));
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d);
  const size_t stride = size_t(d.output_width) * 3;
  rgb->resize(stride * d.output_height);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = rgb->data() + size_t(d.output_scanline) * stride;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return rgb->size();
}

// A hostile file: side x side, arithmetic-coded, in the longest progression.
// Returns its path, or an empty text when it could not be written.
QString HostileJpeg(const QString& dir, int side) {
  const QString path = dir + "/hostile.jpg";
  QFile f(path);
  const QByteArray bytes =
      fixtures::ScriptedJpeg(MakePicture(side, side), fixtures::LongestProgression(), true);
  if (bytes.isEmpty() || !f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  const int runs = 7;

  // ---- save ----
  const TBitmap shot = MakePicture(3840, 2160);
  std::vector<unsigned char> rgb(size_t(shot.Width()) * shot.Height() * 3);
  for (int y = 0; y < shot.Height(); ++y)
    for (int x = 0; x < shot.Width(); ++x) {
      const uint32_t p = shot.ScanLine(y)[x];
      unsigned char* o = &rgb[(size_t(y) * shot.Width() + x) * 3];
      o[0] = (p >> 16) & 0xff, o[1] = (p >> 8) & 0xff, o[2] = p & 0xff;
    }
  QByteArray ours, reference;
  double oursMs = 0, refMs = 0;
  // Alternate the two so that both see the same machine state.
  for (int round = 0; round < 2; ++round) {
    refMs = BestMs(runs, [&] { reference = ReferenceCompress(rgb, shot.Width(), shot.Height()); });
    oursMs = BestMs(runs, [&] { ours = EncodeJpeg(shot); });
  }
  std::printf(
      "save 3840x2160: ours %.1f ms, libjpeg-turbo %.1f ms, ratio %.3f (goal <= 1.15), %s output (%lld "
      "bytes)\n",
      oursMs, refMs, oursMs / refMs, ours == reference ? "identical" : "DIFFERENT",
      static_cast<long long>(ours.size()));
  TPicture captured;
  captured.AssignBitmap(shot);
  int saved = 0;
  const double fileMs = BestMs(3, [&] {
    const TSaveResult r = SaveNewImageFile(dir.path(), 0, captured.JpegData());
    saved += r.ok;
  });
  std::printf("  whole save (encode + exclusive write + fsync) %.1f ms, %d files\n", fileMs, saved);

  // ---- open ----
  const TBitmap photo = MakePicture(6000, 4000);
  const QString path = dir.path() + "/photo.jpg";
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(EncodeJpeg(photo)) <= 0) return 1;
  }
  std::vector<unsigned char> decoded;
  int progressCalls = 0;
  double openMs = 0, plainMs = 0;
  bool ok = true;
  for (int round = 0; round < 2; ++round) {
    plainMs = BestMs(runs, [&] { ReferenceDecompressFile(path, &decoded); });
    openMs = BestMs(runs, [&] {
      TPicture picture;
      ok = ok && picture.LoadFromFile(path, [&](TProgressStage, int) { ++progressCalls; });
    });
  }
  const double djpegMs = BestMs(3, [&] { QProcess::execute("djpeg", {"-outfile", "/dev/null", path}); });
  // A decoder that hands out the picture needs fresh memory for it each time;
  // the same loop into a new ordinary allocation shows what that costs.
  const double freshMs = BestMs(3, [&] {
    std::vector<unsigned char> fresh;
    ReferenceDecompressFile(path, &fresh);
  });
  std::printf("open 6000x4000: ours %.1f ms, djpeg -outfile /dev/null %.1f ms, ratio %.3f (goal <= 1.15)%s\n",
              openMs, djpegMs, openMs / djpegMs, ok ? "" : " LOAD FAILED");
  std::printf(
      "  plain libjpeg loop into a reused buffer %.1f ms (ratio %.3f), into a new buffer %.1f ms (ratio "
      "%.3f)\n",
      plainMs, openMs / plainMs, freshMs, openMs / freshMs);

  // ---- hostile progressions ----
  // Refused after its first kMaxJpegScans scans; djpeg (no scan limit)
  // decodes all 2090, which is what an unlimited decoder costs.
  const QString hostile = HostileJpeg(dir.path(), 4096);
  if (hostile.isEmpty()) return 1;
  QString refusal;
  const double refuseMs = BestMs(1, [&] {
    TPicture picture;
    ok = !picture.LoadFromFile(hostile, {}, &refusal) && ok;
  });
  const double unlimitedMs = BestMs(1, [&] {
    QProcess::execute("djpeg", {"-outfile", "/dev/null", hostile});
  });
  std::printf(
      "hostile 4096x4096, 2090 arithmetic-coded scans (%lld bytes): refused after %.0f ms (\"%s\"); "
      "djpeg without a scan limit %.0f ms\n",
      static_cast<long long>(QFileInfo(hostile).size()), refuseMs, qPrintable(refusal), unlimitedMs);
  return ok && ours == reference ? 0 : 1;
}
