#pragma once
// The widgets of one image tab: a tab page holding a scroll box holding an
// image control that shows the tab's picture.
#include <QAbstractScrollArea>
#include <QWidget>
#include <functional>

#include "platform/Picture.h"

// Shows its picture stretched to its own size, and the selection band over
// it. Reports every mouse move over it in its own pixels, and moves outside
// its bounds while a button is held.
class TImageControl : public QWidget {
  Q_OBJECT
 public:
  explicit TImageControl(QWidget* parent = nullptr);

  TPicture& Picture() { return picture_; }
  const TPicture& Picture() const { return picture_; }
  // Call after changing the picture.
  void PictureChanged() { update(); }

  // The selection band: an inverted one-pixel outline between two picture
  // points, drawn over the picture and never into it.
  void SetBand(QPoint start, QPoint end, bool visible);
  bool BandVisible() const { return bandVisible_; }

  std::function<void(TImageControl*, Qt::MouseButton, Qt::KeyboardModifiers, int, int)> OnMouseDown;
  std::function<void(TImageControl*, Qt::KeyboardModifiers, int, int)> OnMouseMove;
  std::function<void(TImageControl*, Qt::MouseButton, Qt::KeyboardModifiers, int, int)> OnMouseUp;
  std::function<void(TImageControl*)> OnDblClick;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;

 private:
  QRegion bandRegion(QPoint a, QPoint b) const;
  TPicture picture_;
  QPoint bandStart_, bandEnd_;
  bool bandVisible_ = false;
};

// A scroll box whose scroll ranges are set explicitly (the picture's size),
// independent of the size of the control it holds; until a range is set it
// follows its child's extent.
class TScrollBox : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit TScrollBox(QWidget* parent = nullptr);
  void SetChild(QWidget* child);
  QWidget* Child() const { return child_; }
  void SetHorzRange(int range);
  void SetVertRange(int range);
  int HorzRange() const;
  int VertRange() const;
  bool AutoRange() const { return horzRange_ < 0 && vertRange_ < 0; }

 protected:
  void resizeEvent(QResizeEvent*) override;
  void scrollContentsBy(int dx, int dy) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void updateBars();
  void placeChild();
  QWidget* child_ = nullptr;
  int horzRange_ = -1;  // -1: automatic
  int vertRange_ = -1;
};

// A tab page; Tag refers to its image control.
class TTabSheet : public QWidget {
  Q_OBJECT
 public:
  explicit TTabSheet(QWidget* parent = nullptr) : QWidget(parent) {}
  TImageControl* Tag = nullptr;
  TScrollBox* ScrollBox = nullptr;
  int ImageIndex = 0;
};
