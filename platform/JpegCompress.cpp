#include "platform/JpegCompress.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "platform/Error.h"
#include "platform/JpegErrors.h"

namespace {

// Destination that grows a QByteArray, so the compressed stream is built in
// the array that is returned (no copy at the end).
struct ByteArrayDestination {
  jpeg_destination_mgr pub;
  QByteArray* out;
  qsizetype initialSize;
};

void DestInit(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<ByteArrayDestination*>(cinfo->dest);
  bool allocated = false;
  try {
    dest->out->resize(dest->initialSize);
    allocated = dest->out->size() == dest->initialSize;
  } catch (const std::bad_alloc&) {
  }
  if (!allocated) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
  dest->pub.next_output_byte = reinterpret_cast<JOCTET*>(dest->out->data());
  dest->pub.free_in_buffer = size_t(dest->out->size());
}

boolean DestEmpty(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<ByteArrayDestination*>(cinfo->dest);
  const qsizetype used = dest->out->size();
  if (used > std::numeric_limits<qsizetype>::max() / 4) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
  // No C++ exception may cross the library's frames: turn it into its error.
  bool grown = false;
  try {
    dest->out->resize(used * 2);
    grown = dest->out->size() == used * 2;
  } catch (const std::bad_alloc&) {
  }
  if (!grown) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
  dest->pub.next_output_byte = reinterpret_cast<JOCTET*>(dest->out->data()) + used;
  dest->pub.free_in_buffer = size_t(used);
  return TRUE;
}

void DestTerm(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<ByteArrayDestination*>(cinfo->dest);
  dest->out->resize(dest->out->size() - qsizetype(dest->pub.free_in_buffer));
}

struct Encoder {
  jpeg_compress_struct cinfo;
  ErrorManager err;
  ByteArrayDestination dest;
  QByteArray out;
  std::FILE* file = nullptr;  // written instead of out when set
  std::vector<JSAMPROW> rows;
};

// Runs the compression; kept free of C++ objects of its own because a library
// error leaves it by longjmp.
bool Compress(Encoder* e, int imageWidth, int imageHeight, int quality) {
  e->cinfo.err = &e->err.pub;
  InitErrors(&e->err);
  jpeg_create_compress(&e->cinfo);
  if (setjmp(e->err.jump)) {
    jpeg_destroy_compress(&e->cinfo);
    return false;
  }
  if (e->file) {
    jpeg_stdio_dest(&e->cinfo, e->file);
  } else {
    e->dest.pub.init_destination = DestInit;
    e->dest.pub.empty_output_buffer = DestEmpty;
    e->dest.pub.term_destination = DestTerm;
    e->dest.out = &e->out;
    e->cinfo.dest = &e->dest.pub;
  }

  e->cinfo.image_width = JDIMENSION(imageWidth);
  e->cinfo.image_height = JDIMENSION(imageHeight);
  // 0xffRRGGBB words in memory order are B, G, R, X: read them as they are.
  e->cinfo.input_components = 4;
  e->cinfo.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&e->cinfo);
  jpeg_set_quality(&e->cinfo, quality, TRUE);
  jpeg_start_compress(&e->cinfo, TRUE);
  const JDIMENSION height = e->cinfo.image_height;
  JSAMPROW* rows = e->rows.data();
  while (e->cinfo.next_scanline < height) {
    const JDIMENSION next = e->cinfo.next_scanline;
    jpeg_write_scanlines(&e->cinfo, rows + next, height - next);
  }
  jpeg_finish_compress(&e->cinfo);
  jpeg_destroy_compress(&e->cinfo);
  return true;
}

// Runs the encoder e (its destination chosen) over pixels.
bool Run(Encoder* e, const TPixelRows& pixels, int quality, QString* error) try {
  if (!pixels.Bits || pixels.Width <= 0 || pixels.Height <= 0)
    return Fail(error, QStringLiteral("A imagem está vazia."));
  e->rows.resize(size_t(pixels.Height));
  for (int y = 0; y < pixels.Height; ++y)
    e->rows[size_t(y)] = const_cast<JSAMPROW>(pixels.Bits + y * pixels.Stride);
  if (!Compress(e, pixels.Width, pixels.Height, quality))
    return Fail(error, QStringLiteral("Erro ao codificar a imagem JPEG: %1").arg(LibraryError(e->err)));
  return true;
} catch (const std::bad_alloc&) {
  return Fail(error, QStringLiteral("Memória insuficiente para codificar a imagem."));
}

}  // namespace

QByteArray CompressJpeg(const TPixelRows& pixels, int quality, QString* error) try {
  auto e = std::make_unique<Encoder>();
  // Screen pictures usually compress to well under half a byte per pixel.
  e->dest.initialSize = std::max<qsizetype>(64 * 1024, qsizetype(pixels.Width) * pixels.Height / 2);
  if (!Run(e.get(), pixels, quality, error)) return {};
  return std::move(e->out);
} catch (const std::bad_alloc&) {
  Fail(error, QStringLiteral("Memória insuficiente para codificar a imagem."));
  return {};
}

bool CompressJpeg(const TPixelRows& pixels, int quality, std::FILE* file, QString* error) try {
  auto e = std::make_unique<Encoder>();
  e->file = file;
  return Run(e.get(), pixels, quality, error);
} catch (const std::bad_alloc&) {
  return Fail(error, QStringLiteral("Memória insuficiente para codificar a imagem."));
}
