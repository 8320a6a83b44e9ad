#pragma once
#include <QWidget>

// The full-screen viewer.
class TFullScreen : public QWidget {
  Q_OBJECT
 public:
  explicit TFullScreen(QWidget* parent = nullptr);
};

extern TFullScreen* FullScreen;
