#pragma once

#include <QStatusBar>
#include <string>

class QLabel;

// The line under the plot: on the left what lies under the mouse pointer,
// on the right the state of a running series and, when the driver library
// says so, what it drives (the virtual instrument, a replay). The texts come ready from the
// readout; this only shows them, touching the labels only when one changed,
// since the window asks after every timer tick.
class StatusLine final : public QStatusBar {
public:
  explicit StatusLine(QWidget* parent);

  void display(const std::string& pointer, const std::string& series,
               const std::string& instrument);
  QString pointerText() const;
  QString seriesText() const;
  QString instrumentText() const;

private:
  QLabel* pointer_;
  QLabel* series_;
  QLabel* instrument_;
  std::string shownPointer_;
  std::string shownSeries_;
  std::string shownInstrument_;
};
