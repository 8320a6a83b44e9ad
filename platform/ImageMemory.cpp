/*
 * Small pictures use QImage's own allocator; larger ones get an anonymous mapping that the image
 * borrows. A heap-held Mapping travels with the image, so Unmap frees both once the last copy
 * sharing the pixels goes. Bad sizes and failed mappings give a null image.
 */
#include "platform/ImageMemory.h"

#include <sys/mman.h>
#include <cstdint>
#include <limits>

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
// Below this, the allocator's ordinary pages are cheap enough.
constexpr size_t kLargeImageBytes = size_t(4) << 20;

struct Mapping {
  void* base;
  size_t length;
};

void Unmap(void* info) {
  auto* mapping = static_cast<Mapping*>(info);
  ::munmap(mapping->base, mapping->length);
  delete mapping;
}

}  // namespace

QImage AllocateImage(int width, int height) {
  if (width <= 0 || height <= 0) return QImage();
  const qsizetype stride = qsizetype(width) * 4;
  if (stride > std::numeric_limits<int>::max() ||
      size_t(height) > std::numeric_limits<size_t>::max() / size_t(stride))
    return QImage();
  const size_t bytes = size_t(stride) * size_t(height);
  // 1024 x 1024 is exactly 4 MiB and gets mapped; 1024 x 1023 does not.
  if (bytes < kLargeImageBytes) return QImage(width, height, QImage::Format_RGB32);

  // Rounding base up skips less than one huge page, so the spare one keeps all pixels inside the
  // mapping.
  const size_t length = bytes + kHugePage;
  void* base = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) return QImage();
  auto* aligned =
      reinterpret_cast<uchar*>((reinterpret_cast<uintptr_t>(base) + kHugePage - 1) & ~(kHugePage - 1));
#ifdef MADV_HUGEPAGE
  ::madvise(aligned, bytes, MADV_HUGEPAGE);  // only a hint: fine if refused
#endif
  auto* mapping = new Mapping{base, length};
  QImage image(aligned, width, height, stride, QImage::Format_RGB32, Unmap, mapping);
  // A null image never took over the mapping, so nothing else would release it.
  if (image.isNull()) Unmap(mapping);
  return image;
}
