#include "app/qt/qt_scan_timer.h"

QtScanTimer::QtScanTimer() {
  // A coarse timer may stretch the 4 ms polling period by several
  // milliseconds, which the scan rate would show.
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.start(250);
}

void QtScanTimer::setInterval(int ms) {
  // QTimer restarts a running timer with the new interval and leaves a
  // stopped one stopped: a timer the shutdown stopped stays stopped.
  timer_.setInterval(ms);
}
