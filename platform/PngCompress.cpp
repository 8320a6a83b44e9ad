/*
 * Writes a picture as a PNG row by row, so besides zlib's own state only one filtered row and one
 * output buffer are held. The signature and IHDR go out first; each row is then filtered and
 * passed to deflate, whose output collects in a buffer that becomes an IDAT chunk whenever it
 * fills. A last pass ends the stream and writes the remainder before IEND. A failure after the
 * signature leaves a partial PNG in the file.
 */
#include "platform/PngCompress.h"

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "platform/Error.h"

namespace {

// Fast and still small on screen content (measured in bench_commandline).
constexpr int kDeflateLevel = 1;
constexpr unsigned char kFilterSub = 1;
// Compressed bytes per IDAT chunk.
constexpr size_t kChunkBytes = size_t(1) << 18;

void PutBigEndian(unsigned char* out, uint32_t v) {
  out[0] = static_cast<unsigned char>(v >> 24);
  out[1] = static_cast<unsigned char>(v >> 16);
  out[2] = static_cast<unsigned char>(v >> 8);
  out[3] = static_cast<unsigned char>(v);
}

// One chunk: length, type, data, and the CRC of type and data.
void WriteChunk(std::FILE* file, const char (&type)[5], const unsigned char* data, size_t size) {
  unsigned char head[8];
  PutBigEndian(head, uint32_t(size));
  for (int i = 0; i < 4; ++i) head[4 + i] = static_cast<unsigned char>(type[i]);
  uLong crc = crc32(0, head + 4, 4);
  if (size) crc = crc32(crc, data, uInt(size));
  unsigned char tail[4];
  PutBigEndian(tail, uint32_t(crc));
  std::fwrite(head, 1, sizeof head, file);
  if (size) std::fwrite(data, 1, size, file);
  std::fwrite(tail, 1, sizeof tail, file);
}

}  // namespace

bool CompressPng(const TPixelRows& pixels, std::FILE* file, QString* error) {
  if (pixels.Width <= 0 || pixels.Height <= 0) return Fail(error, QStringLiteral("imagem vazia"));
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::fwrite(kSignature, 1, sizeof kSignature, file);
  unsigned char ihdr[13];
  PutBigEndian(ihdr, uint32_t(pixels.Width));
  PutBigEndian(ihdr + 4, uint32_t(pixels.Height));
  ihdr[8] = 8;   // bits per sample
  ihdr[9] = 2;   // RGB
  ihdr[10] = 0;  // deflate
  ihdr[11] = 0;  // adaptive filtering, a filter byte per row
  ihdr[12] = 0;  // not interlaced
  WriteChunk(file, "IHDR", ihdr, sizeof ihdr);

  z_stream z{};
  if (deflateInit(&z, kDeflateLevel) != Z_OK)
    return Fail(error, QStringLiteral("não foi possível preparar a compressão PNG"));
  // Frees zlib's state on every return below; declared after z, so it runs while z still exists.
  const std::unique_ptr<z_stream, int (*)(z_stream*)> end(&z, deflateEnd);
  std::vector<unsigned char> row, out;
  try {
    row.resize(1 + size_t(pixels.Width) * 3);
    out.resize(kChunkBytes);
  } catch (const std::bad_alloc&) {
    return Fail(error, QStringLiteral("não há memória para codificar PNG"));
  }
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  // The extra pass at y == Height supplies no row: it only has deflate finish the stream.
  for (int y = 0; y <= pixels.Height; ++y) {
    const bool last = y == pixels.Height;
    if (!last) {
      // B, G, R, X in memory to R, G, B, each byte less the one to its left.
      const unsigned char* in = pixels.Bits + y * pixels.Stride;
      unsigned char* o = row.data();
      *o++ = kFilterSub;
      unsigned char r0 = 0, g0 = 0, b0 = 0;
      for (int x = 0; x < pixels.Width; ++x, in += 4) {
        const unsigned char r = in[2], g = in[1], b = in[0];
        *o++ = static_cast<unsigned char>(r - r0);
        *o++ = static_cast<unsigned char>(g - g0);
        *o++ = static_cast<unsigned char>(b - b0);
        // The differences wrap modulo 256, as the filter expects: 250 followed by 4 is stored as
        // 10.
        r0 = r, g0 = g, b0 = b;
      }
      z.next_in = row.data();
      z.avail_in = uInt(row.size());
    }
    for (;;) {
      const int rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      if (rc == Z_STREAM_ERROR) return Fail(error, QStringLiteral("a compressão PNG falhou"));
      const bool done = last && rc == Z_STREAM_END;
      // A full buffer must be emptied before the next call, or deflate could make no progress. The
      // final chunk is usually shorter.
      if (z.avail_out == 0 || done) {
        WriteChunk(file, "IDAT", out.data(), out.size() - z.avail_out);
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
      }
      // A row is finished only when its input is used up and output space remains; a buffer filled
      // exactly may mean that deflate still holds output, so it is called again. If nothing was
      // pending, that call returns Z_BUF_ERROR, which is harmless here.
      if (done || (!last && z.avail_in == 0 && z.avail_out != 0)) break;
    }
  }
  WriteChunk(file, "IEND", nullptr, 0);
  return true;
}
