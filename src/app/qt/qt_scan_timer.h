#pragma once

#include <QTimer>

#include "platform/scan_timer.h"

// Timer1: the window's periodic timer, running at 250 ms from its creation.
class QtScanTimer final : public razezi::ScanTimer {
public:
  QtScanTimer();

  void setInterval(int ms) override;
  int interval() const override { return timer_.interval(); }
  bool enabled() const override { return timer_.isActive(); }
  void stop() override { timer_.stop(); }

  // The ticks, for the window to connect its handler to.
  QTimer& ticks() { return timer_; }

private:
  QTimer timer_;
};
