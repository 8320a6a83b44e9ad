// The shift between two screenfuls of scrolled content.
#include <gtest/gtest.h>

#include <vector>

#include "platform/Bitmap.h"
#include "platform/ContentShift.h"
#include "support/ScrollContent.h"

namespace {
// A screenful of w x h showing content from line `at`, with `header` and
// `footer` fixed lines of their own; horizontal exchanges rows and columns.
TBitmap Screenful(int w, int h, int at, int header, int footer, bool horizontal) {
  TBitmap b(w, h);
  const int lines = horizontal ? w : h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int line = horizontal ? x : y, across = horizontal ? y : x;
      uint32_t p;
      if (line < header)
        p = 0xff203040u + uint32_t(line);
      else if (line >= lines - footer)
        p = 0xff605040u + uint32_t(across % 3);
      else
        p = fixtures::ContentPixel(across, at + line);
      b.ScanLine(y)[x] = p;
    }
  return b;
}

platform::ContentShift Measure(const TBitmap& a, const TBitmap& b, bool horizontal) {
  const TRect all{0, 0, a.Width(), a.Height()};
  const auto fa = platform::Fingerprint(a, all, horizontal);
  const auto fb = platform::Fingerprint(b, all, horizontal);
  return platform::MeasureShift(a, fa, b, fb);
}
}  // namespace

TEST(ContentShift, FindsTheDistanceAndTheFixedLines) {
  struct Case {
    int from, to, header, footer;
    bool horizontal;
    platform::ContentShift::Kind kind;
    int distance;
  };
  using K = platform::ContentShift;
  const std::vector<Case> cases = {
      {0, 37, 0, 0, false, K::Moved, 37},
      {0, 37, 12, 9, false, K::Moved, 37},
      {100, 101, 0, 0, true, K::Moved, 1},
      {0, 150, 5, 0, true, K::Moved, 150},
      {40, 40, 3, 3, false, K::Still, 0},
      {0, 400, 0, 0, false, K::Unknown, 200},  // a whole screenful or more: no overlap
  };
  for (const Case& k : cases) {
    const TBitmap before = Screenful(300, 200, k.from, k.header, k.footer, k.horizontal);
    const TBitmap after = Screenful(300, 200, k.to, k.header, k.footer, k.horizontal);
    const platform::ContentShift s = Measure(before, after, k.horizontal);
    EXPECT_EQ(s.What, k.kind) << k.to;
    EXPECT_EQ(s.Distance, k.distance) << k.to;
    if (k.kind == K::Moved) {
      EXPECT_EQ(s.FixedStart, k.header);
      EXPECT_EQ(s.FixedEnd, k.footer);
    }
  }
}

TEST(ContentShift, PlainLinesAloneProveNothing) {
  // Two different screenfuls whose only agreeing overlap is single-colour lines.
  TBitmap before(100, 50), after(100, 50);
  before.Image().fill(0xffffffffu);
  after.Image().fill(0xffffffffu);
  for (int x = 0; x < 100; ++x) {
    before.ScanLine(0)[x] = 0xff000000u + uint32_t(x);
    after.ScanLine(49)[x] = 0xff00ff00u + uint32_t(x);
  }
  EXPECT_EQ(Measure(before, after, false).What, platform::ContentShift::Unknown);
}

TEST(ContentShift, ContentThatRepeatsAlongTheLinesProvesNothing) {
  // Every tenth line alike, as a word written over and over along a line:
  // a step of 25 agrees at 5, 15, 25… alike, so no distance is taken.
  for (const bool horizontal : {false, true}) {
    SCOPED_TRACE(horizontal);
    const auto screenful = [&](int at) {
      TBitmap b(120, 120);
      for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x) {
          const int line = (horizontal ? x : y) + at, across = horizontal ? y : x;
          b.ScanLine(y)[x] = fixtures::ContentPixel(across, line % 10);
        }
      return b;
    };
    const platform::ContentShift s = Measure(screenful(0), screenful(25), horizontal);
    EXPECT_EQ(s.What, platform::ContentShift::Unknown);
  }
}
