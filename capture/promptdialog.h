#pragma once
// The info window shown over the capture overlays: a small panel with a line
// of guidance. It is a child of its overlay, so it is always drawn above it
// and goes with it; it is never part of a capture. Esc hides it.
#include <QDialog>
#include <QPointer>

class QLabel;

// The lines of guidance the captures show in it.
inline constexpr char kDesktopInfo[] =
    "Position the mouse cursor (with the mouse or keyboard arrows) then click the left mouse "
    "button to capture an image of the the desktop and the cursor.";
inline constexpr char kObjectInfo[] =
    "Position the mouse cursor then click the left mouse button to capture an image of the "
    "selected object.";
inline constexpr char kSelectionInfo[] =
    "Click the left mouse button and hold the left mouse button down and position the "
    "selection with the mouse by dragging a rectangle, then release the left mouse button to "
    "capture an image of the selection.";
inline constexpr char kIconInfo[] =
    "Position the mouse cursor (with the mouse or keyboard arrows) then click the left mouse button or press "
    "the ENTER Key to capture an image of the the selection.";
inline constexpr char kSpecificSizeInfo[] =
    "Position the mouse cursor (with the mouse or keyboard arrows) then click the left mouse button to "
    "capture an image of the the selection.";
inline constexpr char kDimensionsInfo[] = "Select capture dimensions.";
inline constexpr char kPolygonInfo[] =
    "Position the mouse to select a polygon area to capture then release the left mouse button.";
inline constexpr const char* kInfoTexts[] = {kDesktopInfo,      kObjectInfo,     kSelectionInfo, kIconInfo,
                                             kSpecificSizeInfo, kDimensionsInfo, kPolygonInfo};

class TfrmPosition : public QDialog {
  Q_OBJECT
 public:
  // A child widget of overlay (a top-level window only without an overlay).
  explicit TfrmPosition(QWidget* overlay = nullptr);
  ~TfrmPosition() override;

  QLabel* Label1 = nullptr;

  // Shows text in Label1, the label and the window sized to hold all of it
  // in the font actually used (the designed font is not on every system).
  void SetText(const QString& text);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

// The current info window; cleared when it goes.
extern QPointer<TfrmPosition> frmPosition;
