#pragma once

namespace razezi {

// The periodic timer whose ticks run the scan cycle. Ticks arrive through the
// event loop, also inside the nested loops of modal boxes.
class ScanTimer {
public:
  virtual ~ScanTimer() = default;
  virtual void setInterval(int ms) = 0;  // does not change whether it runs
  virtual int interval() const = 0;
  virtual bool enabled() const = 0;
  virtual void stop() = 0;
};

}  // namespace razezi
