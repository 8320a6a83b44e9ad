#pragma once
// How far the content of a scrolled window moved between two screenfuls:
// the distance at which the lines of the new screenful agree with those of
// the old one. Lines that did not change at the start and at the end (a
// header, a status line) are fixed and take no part in the search.
#include <cstdint>
#include <vector>

#include "platform/Geometry.h"

class TBitmap;

namespace platform {

// One fingerprint per line (row, or column when horizontal) of an area.
struct LineFingerprints {
  std::vector<uint64_t> Hash;
  std::vector<uint8_t> Plain;  // 1 when the line is a single colour
  bool Horizontal = false;
  TRect Area;                      // the area of the bitmap they describe
  int BandStart = 0, BandEnd = 0;  // the pixels across each line that count
};

// Fingerprints of the rows (or columns) of area of b. Only the pixels inside
// band (a range across the lines: columns for rows, rows for columns) count,
// so scroll bars or borders at the edges cannot spoil the comparison; an
// empty band means all of them.
LineFingerprints Fingerprint(const TBitmap& b, const TRect& area, bool horizontal, int bandStart = 0,
                             int bandEnd = 0);

struct ContentShift {
  enum Kind {
    Still,    // nothing moved
    Moved,    // moved by Distance lines towards the start
    Unknown,  // changed, but no overlap agrees (moved a whole screenful or more),
              // or more than one does (content that repeats)
  };
  Kind What = Still;
  int Distance = 0;
  int FixedStart = 0;  // unchanged lines at the start
  int FixedEnd = 0;    // unchanged lines at the end
};

// Compares the screenful before a scroll step with the one after it: the
// distance d at which every line of the moving part of `after`
// equals the line d further on in `before`, with at least one line of more
// than one colour in the overlap. Both fingerprints must describe areas of
// the same size. Candidates found by fingerprint are confirmed pixel by pixel;
// when two distances agree, the shift is Unknown.
ContentShift MeasureShift(const TBitmap& before, const LineFingerprints& fb, const TBitmap& after,
                          const LineFingerprints& fa);

}  // namespace platform
