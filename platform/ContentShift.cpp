/*
 * Finds how far content scrolled by comparing bitmap lines, rows or columns, first by 64-bit hash
 * and then by pixel. Fingerprint clips the area, resolves the band and keeps a hash and a
 * single-colour flag per line; MeasureShift takes two such results, sets aside the matching lines
 * at both ends and tries distances on the rest. A candidate sends sameLines back to both bitmaps,
 * so they must still hold the pixels that were hashed. Both fingerprints need the same direction
 * and band.
 */
#include "platform/ContentShift.h"

#include <algorithm>
#include <cstring>

#include "platform/Bitmap.h"

namespace platform {

namespace {
constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;

// The multiplier is odd, so with either argument fixed the step is one-to-one modulo 2^64, and
// later steps cannot cancel a difference in a single word.
inline uint64_t mix(uint64_t h, uint64_t w) { return (h ^ w) * kMul; }

// Hash of n pixels; four independent lanes keep the multiplier busy.
uint64_t HashPixels(const uint32_t* p, int n, bool& plain) {
  uint64_t a = 1, b = 2, c = 3, d = 4;
  uint64_t diff = 0;
  // The first pixel in both halves, so one XOR checks two pixels against it. It is read before any
  // test of n, so n must be at least 1. With n = 19, two rounds of eight take 16 pixels and the
  // last 3 go through lane a.
  const uint64_t first = uint64_t(p[0]) | uint64_t(p[0]) << 32;
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w[4];
    std::memcpy(w, p + i, sizeof w);
    a = mix(a, w[0]);
    b = mix(b, w[1]);
    c = mix(c, w[2]);
    d = mix(d, w[3]);
    diff |= (w[0] ^ first) | (w[1] ^ first) | (w[2] ^ first) | (w[3] ^ first);
  }
  for (; i < n; ++i) {
    a = mix(a, p[i]);
    diff |= p[i] ^ p[0];
  }
  plain = diff == 0;
  return mix(mix(a, b), mix(c, d)) ^ uint64_t(n);
}

bool sameLines(const TBitmap& x, const LineFingerprints& fx, int lx, const TBitmap& y,
               const LineFingerprints& fy, int ly, int count, int bandStart, int bandEnd) {
  if (!fx.Horizontal) {
    const size_t bytes = size_t(bandEnd - bandStart) * 4;
    for (int i = 0; i < count; ++i)
      if (std::memcmp(x.ScanLine(fx.Area.Top + lx + i) + fx.Area.Left + bandStart,
                      y.ScanLine(fy.Area.Top + ly + i) + fy.Area.Left + bandStart, bytes) != 0)
        return false;
    return true;
  }
  // A column's pixels are not adjacent in memory, so the block of columns is compared as one run
  // of count pixels per band row.
  for (int row = bandStart; row < bandEnd; ++row) {
    const uint32_t* a = x.ScanLine(fx.Area.Top + row) + fx.Area.Left + lx;
    const uint32_t* b = y.ScanLine(fy.Area.Top + row) + fy.Area.Left + ly;
    if (std::memcmp(a, b, size_t(count) * 4) != 0) return false;
  }
  return true;
}

struct Band {
  int start, end;
};

Band BandOf(const LineFingerprints& f, int bandStart, int bandEnd) {
  const int across = f.Horizontal ? f.Area.Height() : f.Area.Width();
  if (bandEnd <= bandStart) return {0, across};
  // With 100 pixels across, 90..120 becomes 90..100, but 120..130 becomes 100..100: no pixel is
  // hashed and all lines look equal and plain.
  return {std::clamp(bandStart, 0, across), std::clamp(bandEnd, 0, across)};
}
}  // namespace

LineFingerprints Fingerprint(const TBitmap& b, const TRect& area, bool horizontal, int bandStart,
                             int bandEnd) {
  LineFingerprints f;
  f.Horizontal = horizontal;
  f.Area = area.Intersected({0, 0, b.Width(), b.Height()});
  const Band band = BandOf(f, bandStart, bandEnd);
  if (!horizontal) {
    const int rows = f.Area.Height();
    f.Hash.resize(size_t(rows));
    f.Plain.resize(size_t(rows));
    const int n = band.end - band.start;
    for (int y = 0; y < rows; ++y) {
      bool plain = true;
      f.Hash[size_t(y)] =
          n > 0 ? HashPixels(b.ScanLine(f.Area.Top + y) + f.Area.Left + band.start, n, plain) : 0;
      f.Plain[size_t(y)] = plain;
    }
  } else {
    const int cols = f.Area.Width();
    // Rows are read in memory order, each adding one pixel to every column's running hash.
    f.Hash.assign(size_t(cols), 1);
    std::vector<uint32_t> first(static_cast<size_t>(cols));
    std::vector<uint32_t> diff(static_cast<size_t>(cols), 0);
    for (int y = band.start; y < band.end; ++y) {
      const uint32_t* line = b.ScanLine(f.Area.Top + y) + f.Area.Left;
      if (y == band.start) std::memcpy(first.data(), line, size_t(cols) * 4);
      for (int x = 0; x < cols; ++x) {
        f.Hash[size_t(x)] = mix(f.Hash[size_t(x)], line[x]);
        diff[size_t(x)] |= line[x] ^ first[size_t(x)];
      }
    }
    f.Plain.resize(size_t(cols));
    for (int x = 0; x < cols; ++x) f.Plain[size_t(x)] = diff[size_t(x)] == 0;
  }
  // The resolved band is kept so that sameLines compares exactly the pixels hashed here.
  f.BandStart = band.start;
  f.BandEnd = band.end;
  return f;
}

ContentShift MeasureShift(const TBitmap& before, const LineFingerprints& fb, const TBitmap& after,
                          const LineFingerprints& fa) {
  ContentShift s;
  const int n = int(fa.Hash.size());
  // No lines, or differing line counts after clipping, give Still with no fixed lines.
  if (n == 0 || int(fb.Hash.size()) != n) return s;
  int top = 0;
  while (top < n && fa.Hash[size_t(top)] == fb.Hash[size_t(top)]) ++top;
  if (top == n) {
    s.FixedStart = n;
    return s;
  }
  int bottom = 0;
  while (bottom < n - top && fa.Hash[size_t(n - 1 - bottom)] == fb.Hash[size_t(n - 1 - bottom)]) ++bottom;
  s.FixedStart = top;
  s.FixedEnd = bottom;
  const int m = n - top - bottom;
  // Content that repeats along the lines (a pattern, a line of the same word
  // over and over) agrees at more than one distance: which one the step
  // moved cannot be told, so none is taken.
  int found = 0;
  for (int d = 1; d < m; ++d) {
    bool informative = false;
    int i = 0;
    for (; i < m - d; ++i) {
      if (fa.Hash[size_t(top + i)] != fb.Hash[size_t(top + i + d)]) break;
      informative = informative || !fa.Plain[size_t(top + i)];
    }
    // An overlap of plain lines only, such as blank background, would fit many distances and
    // proves nothing.
    if (i < m - d || !informative) continue;
    if (!sameLines(after, fa, top, before, fb, top + d, m - d, fa.BandStart, fa.BandEnd)) continue;
    if (found > 0) {
      s.What = ContentShift::Unknown;
      s.Distance = m;
      return s;
    }
    found = d;
  }
  s.What = found > 0 ? ContentShift::Moved : ContentShift::Unknown;
  // Without a single match, Distance is the whole moving part.
  s.Distance = found > 0 ? found : m;
  return s;
}

}  // namespace platform
