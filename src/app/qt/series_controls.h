#pragma once

#include <QToolBar>

class QAction;

// The controls of a running series beside the plot: the dark light bulb
// that stops it, and the control that arms the next capture while the
// series waits for the operator (also on the Space key).
class SeriesControls final : public QToolBar {
public:
  explicit SeriesControls(QWidget* parent);

  QAction* stop() const { return stop_; }
  QAction* arm() const { return arm_; }
  // Enables arming exactly while a capture waits for the operator.
  void showAwaitingArming(bool awaiting);

private:
  QAction* stop_;
  QAction* arm_;
};
