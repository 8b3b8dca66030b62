#pragma once

// A virtual X server of the test's own.
#include <sys/types.h>

#include <string>
#include <vector>

namespace razezi::e2e {

// Xvfb without TCP, given `arguments` after its own (e.g. "-screen", "0",
// "1024x768x24"); it tells its display number through a pipe once it
// accepts clients. Ended with the object.
class VirtualDisplay {
public:
  explicit VirtualDisplay(const std::vector<std::string>& arguments = {});
  ~VirtualDisplay() { end(); }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // ":N", empty when the server did not start.
  const std::string& name() const { return name_; }
  // Ends the server as a logout would, and waits for it.
  void end();

private:
  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace razezi::e2e
