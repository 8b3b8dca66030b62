#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace razezi::sim {

// The record of driver calls asked for by RAZEZI_SIM_LOG: one line per call,
// appended to the file. Each line goes to the file with a single write(2) as
// soon as the call ends, so that it survives the program being killed; there
// is no buffer to flush and no fsync, which keeps a poll every few
// milliseconds cheap.
class CallLog {
public:
  CallLog() = default;  // records nothing
  // Opens (creating if need be) the file for appending; throws
  // std::runtime_error with the system's reason when it cannot.
  explicit CallLog(const std::string& path);
  CallLog(CallLog&& other) noexcept;
  CallLog& operator=(CallLog&& other) noexcept;
  ~CallLog();

  // "DriverConfigure(5, 4, 1) = 0"
  void Returned(std::string_view operation, std::initializer_list<std::int32_t> arguments,
                std::int32_t result) const;
  // "DriverOpen() threw: <what>"
  void Threw(std::string_view operation, std::initializer_list<std::int32_t> arguments,
             std::string_view what) const;

  // "DriverOpen() faulted"
  void Faulted(std::string_view operation, std::initializer_list<std::int32_t> arguments) const;

private:
  void Write(std::string_view line) const;

  std::string path_;
  int fd_ = -1;
};

}  // namespace razezi::sim
