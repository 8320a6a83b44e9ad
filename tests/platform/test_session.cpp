// Telling a screen that shows real pixels from one that would read black,
// and which window system the program runs on.
#include <gtest/gtest.h>

#include <QString>

#include "platform/Screen.h"
#include "platform/Session.h"
#include "support/ScopedEnv.h"

namespace {

// Checks how the platform layer judges its session: whether X reads show real pixels, whether the
// desktop is GNOME, and which Qt platform gets preferred. Most cases are tables whose rows supply
// evidence flags or environment variables and the expected answer, so they need no particular
// desktop; one case asks the running X server itself.
struct Case {
  const char* name;
  platform::TXScreenEvidence evidence;
  bool showsPixels;
  bool namesWayland;  // the message explains the Wayland session
};

TEST(Session, GnomeIsTheDesktopWhereverTheListNamesIt) {
  // The variable is a colon-separated list compared by whole, case-sensitive entries:
  // "GNOME-Classic:GNOME" matches through its second entry, "GNOME-Classic" alone doesn't.
  const struct {
    const char* desktop;
    bool gnome;
  } cases[] = {
      {"GNOME", true},
      {"ubuntu:GNOME", true},
      {"GNOME-Classic:GNOME", true},
      {"GNOME-Classic", false},
      {"KDE", false},
      {"gnome", false},
      {"", false},
      {nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desktop ? c.desktop : "(unset)");
    ScopedEnv desktop("XDG_CURRENT_DESKTOP", c.desktop);
    EXPECT_EQ(platform::GnomeSession(), c.gnome);
  }
}

}  // namespace

TEST(Session, EvidenceDecidesWhetherXShowsPixels) {
  // Flags are given by position, and {} means all false. The third or the fourth alone rules out
  // real pixels; the first two together don't, but the second added to the fourth makes the
  // message name Wayland.
  const Case cases[] = {
      {"plain X server", {}, true, false},
      {"X server started from a Wayland desktop", {true, true, false, false}, true, false},
      {"XWayland: root read refused", {true, false, true, true}, false, true},
      {"XWayland monitors, root readable", {false, false, true, false}, false, true},
      {"X server refusing reads", {false, false, false, true}, false, false},
      {"session type only, root refused", {false, true, false, true}, false, true},
  };
  for (const Case& c : cases) {
    QString error;
    EXPECT_EQ(platform::XScreenShowsPixels(c.evidence, &error), c.showsPixels) << c.name;
    // An error must be set exactly when pixels are not shown.
    EXPECT_EQ(error.isEmpty(), c.showsPixels) << c.name;
    EXPECT_EQ(error.contains(QLatin1String("Wayland")), c.namesWayland)
        << c.name << ": " << error.toStdString();
  }
}

TEST(Session, ThisXServerShowsPixelsAndAllowsWindowServices) {
  EXPECT_EQ(platform::WindowSystem(), platform::TWindowSystem::X11);
  QString error;
  EXPECT_TRUE(platform::WindowServicesAvailable(&error));
  EXPECT_TRUE(error.isEmpty());
  TBitmap copy;
  ASSERT_TRUE(platform::CopyScreen(TRect::FromSize(0, 0, 4, 4), &copy, &error)) << error.toStdString();
  EXPECT_EQ(copy.Width(), 4);
}

TEST(Session, WaylandSessionPrefersTheNativeClientUnlessThePlatformIsChosen) {
  // Qt tries the listed platforms in order, so "wayland;xcb" falls back to X. A platform already
  // chosen is kept, and without a Wayland display the variable stays unset.
  struct {
    const char* waylandDisplay;
    const char* platformBefore;
    const char* platformAfter;
  } const cases[] = {
      {"wayland-1", nullptr, "wayland;xcb"},
      {"wayland-1", "xcb", "xcb"},
      {nullptr, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    ScopedEnv display("WAYLAND_DISPLAY", c.waylandDisplay);
    ScopedEnv platformName("QT_QPA_PLATFORM", c.platformBefore);
    platform::PreferNativeWindowSystem();
    // Needed beside the value check, because an unset variable and an empty one both read as an
    // empty QByteArray.
    EXPECT_EQ(qEnvironmentVariableIsSet("QT_QPA_PLATFORM"), c.platformAfter != nullptr);
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), QByteArray(c.platformAfter));
  }
}
