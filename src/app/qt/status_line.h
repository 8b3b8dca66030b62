#pragma once

#include <QStatusBar>
#include <string>

class QLabel;

// The line under the plot: on the left what lies under the mouse pointer,
// on the right the state of a running series. The texts come ready from the
// readout; this only shows them, touching the labels only when one changed,
// since the window asks after every timer tick.
class StatusLine final : public QStatusBar {
public:
  explicit StatusLine(QWidget* parent);

  void display(const std::string& pointer, const std::string& series);
  QString pointerText() const;
  QString seriesText() const;

private:
  QLabel* pointer_;
  QLabel* series_;
  std::string shownPointer_;
  std::string shownSeries_;
};
