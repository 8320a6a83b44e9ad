// Sway's layout rectangles in physical pixels: the output that holds a
// window, and its edges scaled from the output's corner as sway draws them.
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "platform/sway/Tree.h"

namespace {

using platform::sway::TSwayOutput;

// As get_outputs tells them: a primary at scale 2, one at 1.5 right of it, one switched off.
const char kOutputs[] = R"([
  {"name": "A", "active": true, "scale": 2.0, "rect": {"x": 0, "y": 0, "width": 400, "height": 300}},
  {"name": "B", "active": true, "scale": 1.5, "rect": {"x": 800, "y": 0, "width": 426, "height": 320}},
  {"name": "C", "active": false, "scale": 1.0, "rect": {"x": 0, "y": 0, "width": 0, "height": 0}}
])";

TEST(SwayLayout, WindowsLandOnTheirOutputsPhysicalPixels) {
  const std::vector<TSwayOutput> outputs =
      platform::sway::LayoutOutputs(QJsonDocument::fromJson(kOutputs).array());
  ASSERT_EQ(outputs.size(), 2u) << "the inactive output is left out";
  struct Case {
    TRect layout;
    int output;  // index in outputs, -1 for none
    TRect physical;
  } const cases[] = {
      {TRect::FromSize(20, 30, 100, 50), 0, TRect::FromSize(40, 60, 200, 100)},   // exact at scale 2
      {TRect::FromSize(350, 10, 100, 10), 0, TRect::FromSize(700, 20, 200, 20)},  // most of it on A
      {TRect::FromSize(801, 1, 11, 3), 1, {802, 2, 818, 6}},  // at 1.5 each edge rounds on its own
      {TRect::FromSize(500, 10, 100, 10), -1, {}},            // between the outputs: on none
  };
  for (const Case& c : cases) {
    const TSwayOutput* output = platform::sway::OutputOf(c.layout, outputs);
    if (c.output < 0) {
      EXPECT_EQ(output, nullptr);
      continue;
    }
    ASSERT_EQ(output, &outputs[size_t(c.output)]);
    EXPECT_EQ(platform::sway::ToPhysical(c.layout, *output), c.physical)
        << c.layout.Left << "," << c.layout.Top;
  }
}

}  // namespace
