#pragma once

#include <QWidget>
#include <functional>

class QtSurface;

// The client area: shows the picture the graph has drawn into the surface.
// Painting never draws anything itself, so a repaint the program asks for
// shows exactly what was drawn.
class SurfaceView final : public QWidget {
public:
  // `resized` runs after the surface has taken the new size.
  SurfaceView(QtSurface& surface, std::function<void()> resized, QWidget* parent);

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  QtSurface& surface_;
  std::function<void()> resized_;
};
