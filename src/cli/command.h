#pragma once

#include <iosfwd>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

// The commands of razezi-ep and the dispatcher that picks one by its name.
// A command lives in its own <name>_command.cpp and makes itself known with
// one line there:
//
//   const CommandRegistration registration{{"name", "summary", Usage, Run}};
//
// Command sources are compiled into the razezi-ep executable itself, never
// into a static library: the linker would leave out an object file that
// nothing refers to, and its registration with it.
namespace razezi::cli {

inline constexpr int ExitSuccess = 0;
inline constexpr int ExitFailure = 1;
inline constexpr int ExitUsage = 2;

inline constexpr std::string_view ToolName = "razezi-ep";

// A command line a command cannot act on. The dispatcher prints the message
// on one line and ends with ExitUsage.
class UsageError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// One run of a command.
struct Invocation {
  std::vector<std::string_view> arguments;  // those after the command's name
  std::ostream& out;
  std::ostream& err;
  bool errIsTerminal = false;
};

struct Command {
  std::string_view name;
  std::string_view summary;  // one line of `razezi-ep --help`
  std::string_view usage;    // all of `razezi-ep <name> --help`, ending in a newline
  // Returns the exit status; may raise UsageError.
  int (*run)(const Invocation& invocation);
};

class CommandRegistration {
public:
  explicit CommandRegistration(const Command& command);
};

// The registered commands, by name.
std::vector<Command> RegisteredCommands();

// Runs the command that argv[1] names. `--help` or `-h` anywhere before a
// "--" prints the command's usage instead of running it.
int Dispatch(std::span<const std::string_view> argv, std::ostream& out, std::ostream& err,
             bool errIsTerminal);

}  // namespace razezi::cli
