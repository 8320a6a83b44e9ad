// What GTK's vertical overlay indicator covers at the right edge of a text
// view while it scrolls. A scroll bar there is left out of the picture; an
// indicator is not a bar: text may run under it up to the view's edge. The
// columns it covered are put together from the screenfuls that showed them
// clear, and from the first and last screenfuls read again once it faded.
#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "capture/CaptureError.h"
#include "capture/ScrollCapture.h"
#include "platform/Raster.h"

namespace scrolling {

namespace {
// One screenful's band, and where its lines sit in the stitched picture.
struct BandRead {
  const TBitmap* Band;
  int Offset;    // stitched row of the screenful's first row
  int From, To;  // the screenful's rows that show content, [From, To)
};

class BandRows {
 public:
  BandRows(int bar) : bar_(bar) {}
  const uint32_t* Row(const TBitmap& band, int y) const { return band.ScanLine(y) + (band.Width() - bar_); }
  std::string_view Bytes(const TBitmap& band, int y) const {
    return {reinterpret_cast<const char*>(Row(band, y)), sizeof(uint32_t) * size_t(bar_)};
  }
  bool Same(const TBitmap& a, int ya, const TBitmap& b, int yb) const {
    return std::memcmp(Row(a, ya), Row(b, yb), sizeof(uint32_t) * size_t(bar_)) == 0;
  }

 private:
  int bar_;
};

[[noreturn]] void UnderBarUnconfirmed() {
  throw ECaptureError(QStringLiteral(
      "A captura com deslocamento foi interrompida: não foi possível confirmar o conteúdo que o indicador "
      "de deslocamento da janela tapava junto à margem direita."));
}
}  // namespace

int WidestFixedEnd(const std::vector<Step>& steps) {
  int fixedEnd = 0;
  for (const Step& s : steps) fixedEnd = std::max(fixedEnd, s.FixedEnd);
  return fixedEnd;
}

void KeepBand(Scan& scan, const TBitmap& screen) {
  const int w = std::min(kEdgeBandColumns, screen.Width());
  TBitmap band(w, screen.Height());
  CopyPixels(band, 0, 0, screen, TRect{screen.Width() - w, 0, screen.Width(), screen.Height()});
  scan.Bands.push_back(std::move(band));
}

void TScrollCapture::TakeUnderOverlay(Scan& scan) {
  const int bar = scan.ScrollBar;
  if (scan.Horizontal || scan.TooLarge || scan.Steps.empty() || bar <= 0 || bar > kEdgeBandColumns ||
      scan.Bands.size() != scan.Steps.size() + 1)
    return;
  const BandRows rows(bar);
  const int capLen = scan.First.Height();
  const int fixedEnd = WidestFixedEnd(scan.Steps);
  // Content runs under the band when some line of it followed the step
  // there and yet changed where it stood, and is none of the lines that
  // stayed put: where a scroll bar's thumb moved off, the trough it uncovered
  // matches trough a step further on, and trough also stays put elsewhere.
  bool content = false;
  std::unordered_set<std::string_view> still;
  for (size_t k = 1; k < scan.Bands.size() && !content; ++k) {
    const int d = scan.Steps[k - 1].Distance;
    const TBitmap &now = scan.Bands[k], &before = scan.Bands[k - 1];
    still.clear();
    for (int y = 0; y < capLen; ++y)
      if (rows.Same(now, y, before, y)) still.insert(rows.Bytes(now, y));
    for (int y = scan.FixedStart; y + d < capLen - fixedEnd && !content; ++y)
      content = rows.Same(now, y, before, y + d) && !rows.Same(now, y, before, y) &&
                !still.count(rows.Bytes(now, y));
  }
  if (!content) return;
  const auto same = [&](const TBitmap& a, const TBitmap& b) { return SameContent(a, b, s_.Foreign); };
  // The last screenful once the indicator has faded: a real scroll bar
  // would still show as it did.
  TBitmap fadedEnd = scan.FadedEnd;
  if (fadedEnd.Empty()) {
    fadedEnd = ReadFaded();
    if (!same(last_, fadedEnd)) UnderBarUnconfirmed();
  }
  KeepBand(scan, fadedEnd);
  const TBitmap endBand = std::move(scan.Bands.back());
  scan.Bands.pop_back();
  bool faded = false;
  for (int y = 0; y < capLen && !faded; ++y) faded = !rows.Same(endBand, y, scan.Bands.back(), y);
  if (!faded) return;
  // The first screenful's top lines lay under the indicator in every read.
  GoToStart();
  const TBitmap first = ReadFaded();
  if (!same(scan.First, first)) UnderBarUnconfirmed();
  KeepBand(scan, first);
  const TBitmap firstBand = std::move(scan.Bands.back());
  scan.Bands.pop_back();

  std::vector<const TBitmap*> reads{&firstBand};
  for (size_t k = 1; k < scan.Steps.size(); ++k) reads.push_back(&scan.Bands[k]);
  reads.push_back(&endBand);
  scan.UnderBar = PutTogetherUnder(reads, scan.Steps, bar, scan.FixedStart, fixedEnd);
}

TBitmap PutTogetherUnder(const std::vector<const TBitmap*>& bands, const std::vector<Step>& steps, int bar,
                         int fixedStart, int fixedEnd) {
  if (bands.front()->Empty() || bands.back()->Empty()) UnderBarUnconfirmed();
  const BandRows rows(bar);
  const int capLen = bands.front()->Height();
  std::vector<BandRead> reads;
  int offset = 0;
  const size_t n = steps.size();
  for (size_t k = 0; k <= n; ++k) {
    if (k > 0) offset += steps[k - 1].Distance;
    reads.push_back({bands[k], offset, k == 0 ? 0 : fixedStart, k == n ? capLen : capLen - fixedEnd});
  }
  const int total = offset + capLen;
  TBitmap under(bar, total);
  std::vector<std::pair<const TBitmap*, int>> shown;
  for (int r = 0; r < total; ++r) {
    shown.clear();
    for (const BandRead& read : reads) {
      const int y = r - read.Offset;
      if (y >= read.From && y < read.To) shown.emplace_back(read.Band, y);
    }
    // The faded reads show it clear; elsewhere most reads must agree (the
    // indicator lies over a line in fewer of them than the content shows).
    const BandRead &head = reads.front(), &tail = reads.back();
    const std::pair<const TBitmap*, int>* take = nullptr;
    if (r - head.Offset < head.To) {
      take = &shown.front();
    } else if (r - tail.Offset >= tail.From) {
      take = &shown.back();
    } else {
      int best = 0;
      for (const auto& a : shown) {
        const int votes = int(std::count_if(shown.begin(), shown.end(), [&](const auto& b) {
          return rows.Same(*a.first, a.second, *b.first, b.second);
        }));
        if (votes > best) {
          best = votes;
          take = &a;
        }
      }
      if (take == nullptr || 2 * best <= int(shown.size())) UnderBarUnconfirmed();
    }
    std::memcpy(under.ScanLine(r), rows.Row(*take->first, take->second), sizeof(uint32_t) * size_t(bar));
  }
  return under;
}

}  // namespace scrolling
