/*
 * Routes the tool's command line to commands that register themselves through static
 * CommandRegistration objects. Dispatch answers tool-wide help and the version from argv[1], finds
 * the command by name in a sorted copy of the registry, and prints that command's usage when help
 * is asked. Otherwise it runs the command and turns a UsageError into one line on err with
 * ExitUsage.
 */
#include "cli/command.h"

#include <algorithm>
#include <exception>
#include <ostream>
#include <string>

#include "platform/version.h"

namespace razezi::cli {
namespace {

// Filled while the program's static objects are built, before main; a
// function-local object is there whichever registration comes first.
std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}

bool IsHelp(std::string_view argument) { return argument == "--help" || argument == "-h"; }

bool AsksForHelp(std::span<const std::string_view> arguments) {
  for (std::string_view argument : arguments) {
    // After "--", a "--help" is an ordinary argument for the command.
    if (argument == "--") return false;
    if (IsHelp(argument)) return true;
  }
  return false;
}

void PrintToolUsage(std::ostream& out) {
  const std::vector<Command> commands = RegisteredCommands();
  std::size_t width = 0;
  // Names are padded to the longest plus two spaces. For example, with "calibrate" (9) and "info"
  // (4), info gets 7 spaces.
  for (const Command& command : commands) width = std::max(width, command.name.size());
  out << "usage: " << ToolName << " COMMAND [ARGUMENTS]\n\ncommands:\n";
  for (const Command& command : commands) {
    out << "  " << command.name << std::string(width - command.name.size() + 2, ' ')
        << command.summary << '\n';
  }
  out << "\n'" << ToolName << " COMMAND --help' tells more about a command; '" << ToolName
      << " --version' prints the version.\n";
}

// One line, so that a script's log shows the whole complaint where it looks.
int ReportUsageError(std::ostream& err, std::string_view where, std::string_view problem,
                     std::string_view helpFor) {
  err << where << ": " << problem << " (see '" << helpFor << " --help')\n";
  return ExitUsage;
}

}  // namespace

CommandRegistration::CommandRegistration(const Command& command) { Registry().push_back(command); }

std::vector<Command> RegisteredCommands() {
  // A sorted copy, so the registry keeps its registration order. With two commands of the same
  // name, both are listed and Dispatch runs the first.
  std::vector<Command> commands = Registry();
  std::sort(commands.begin(), commands.end(),
            [](const Command& a, const Command& b) { return a.name < b.name; });
  return commands;
}

int Dispatch(std::span<const std::string_view> argv, std::ostream& out, std::ostream& err,
             bool errIsTerminal) {
  // argv[0] is the program itself, so fewer than two entries means no command.
  if (argv.size() < 2) {
    return ReportUsageError(err, ToolName, "no command given", ToolName);
  }
  const std::string_view name = argv[1];
  // Tool-wide help and --version are recognised only as the first argument; after a command name
  // they belong to that command.
  if (IsHelp(name)) {
    PrintToolUsage(out);
    return ExitSuccess;
  }
  if (name == "--version") {
    out << ToolName << ' ' << Version << '\n';
    return ExitSuccess;
  }
  const std::vector<Command> commands = RegisteredCommands();
  const auto command = std::find_if(commands.begin(), commands.end(),
                                    [&](const Command& c) { return c.name == name; });
  if (command == commands.end()) {
    return ReportUsageError(err, ToolName, "unknown command '" + std::string(name) + "'", ToolName);
  }
  const std::string where = std::string(ToolName) + " " + std::string(command->name);
  const std::span<const std::string_view> arguments = argv.subspan(2);
  // Help anywhere before "--" wins, even over arguments the command would refuse.
  if (AsksForHelp(arguments)) {
    out << command->usage;
    return ExitSuccess;
  }
  try {
    // Only UsageError is caught here; any other exception leaves Dispatch.
    return command->run(Invocation{{arguments.begin(), arguments.end()}, out, err, errIsTerminal});
  } catch (const UsageError& error) {
    // The tool name followed by the command name both starts the message and names the help to ask
    // for.
    return ReportUsageError(err, where, error.what(), where);
  }
}

}  // namespace razezi::cli
