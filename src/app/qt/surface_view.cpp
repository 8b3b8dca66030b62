/*
 * Shows the surface's image, drawn unscaled at the widget's top-left.
 */
#include "app/qt/surface_view.h"

#include <QPainter>
#include <QResizeEvent>
#include <utility>

#include "app/qt/qt_surface.h"

SurfaceView::SurfaceView(QtSurface& surface, std::function<void()> resized, QWidget* parent)
    : QWidget(parent), surface_(surface), resized_(std::move(resized)) {
  // The image covers every pixel: nothing underneath needs erasing first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void SurfaceView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.drawImage(0, 0, surface_.image());
}

void SurfaceView::resizeEvent(QResizeEvent* event) {
  // The new image comes first, so the callback draws at the new size.
  surface_.resize(event->size());
  resized_();
}
