#include <windows.h>

#include <csignal>
#include <cstdint>
#include <cwctype>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "platform/utf8_path.h"
#include "platform/wide_text.h"
#include "tool_process.h"

namespace razezi::test {
namespace {

[[noreturn]] void Fail(const char* what) {
  throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), what);
}

// As a shell shows a process ended by SIGKILL; razezi-ep never exits so.
constexpr UINT KilledExitCode = 128 + 9;

HANDLE Handle(std::intptr_t process) { return reinterpret_cast<HANDLE>(process); }

// Names are compared without case on Windows.
bool StartsWithName(std::wstring_view entry, std::wstring_view prefix) {
  if (entry.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::towupper(entry[i]) != prefix[i]) return false;
  }
  return true;
}

bool Overridden(std::wstring_view entry) {
  for (const wchar_t* prefix : {L"RAZEZI_SIM_", L"APPDATA=", L"LC_", L"LANG=", L"LANGUAGE="}) {
    if (StartsWithName(entry, prefix)) return true;
  }
  return false;
}

// Ours without what the test states, then what it states, as the block
// CreateProcessW takes: each entry ended by a zero, the block by another.
std::wstring EnvironmentBlock(const std::vector<std::string>& stated) {
  std::wstring block;
  wchar_t* const ours = ::GetEnvironmentStringsW();
  if (ours == nullptr) Fail("GetEnvironmentStringsW");
  for (const wchar_t* entry = ours; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    if (!Overridden(entry)) block.append(entry).push_back(L'\0');
  }
  ::FreeEnvironmentStringsW(ours);
  block.append(L"LC_ALL=C").push_back(L'\0');
  for (const std::string& entry : stated) block.append(Widened(entry)).push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

// One argument as the C runtime splits a command line: in quotes, with the
// backslashes before a quote (and before the closing one) doubled.
void AppendArgument(std::wstring& line, const std::wstring& argument) {
  line.push_back(L'"');
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    line.push_back(c);
  }
  line.append(2 * backslashes, L'\\');
  line.push_back(L'"');
}

// razezi-ep is built beside the test programs.
std::wstring ProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  DWORD length = 0;
  while ((length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) ==
         path.size()) {
    path.resize(2 * path.size());
  }
  if (length == 0) Fail("GetModuleFileNameW");
  path.resize(length);
  return path.substr(0, path.find_last_of(L"\\/") + 1) + L"" RAZEZI_EP;
}

HANDLE OutputFile(const std::filesystem::path& file) {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  const HANDLE handle =
      ::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) Fail("CreateFileW");
  return handle;
}

// A program's text output as the C runtime reads a text stream back: its
// line ends "\r\n" as "\n", as on POSIX.
std::string TextOf(std::string bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r' || i + 1 == bytes.size() || bytes[i + 1] != '\n') text.push_back(bytes[i]);
  }
  return text;
}

// The test process is attached to the tool's console while it sends the
// event, and so receives it as well; it takes no notice of it.
BOOL WINAPI IgnoreStopEvents(DWORD type) {
  return type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT;
}

}  // namespace

std::filesystem::path BuiltTool() { return ProgramPath(); }

ToolProcess::ToolProcess(const std::filesystem::path& dir, const ToolOptions& options,
                         const std::filesystem::path& program)
    : dir_(dir) {
  if (options.fileSizeLimit || options.stderrOnTerminal) {
    throw std::invalid_argument("a file size limit and a terminal are POSIX only");
  }
  const std::wstring path = program.empty() ? ProgramPath() : program.wstring();
  std::wstring line;
  AppendArgument(line, path);
  for (const std::string& argument : options.arguments) {
    line.push_back(L' ');
    AppendArgument(line, Widened(argument));
  }
  std::wstring environment = EnvironmentBlock(options.environment);

  const HANDLE out = OutputFile(dir / "stdout.txt");
  const HANDLE err = OutputFile(dir / "stderr.txt");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION started{};
  const BOOL made = ::CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, TRUE,
                                     CREATE_NEW_CONSOLE | CREATE_UNICODE_ENVIRONMENT,
                                     environment.data(), dir.c_str(), &startup, &started);
  const DWORD error = ::GetLastError();
  ::CloseHandle(out);
  ::CloseHandle(err);
  if (!made) {
    ::SetLastError(error);
    Fail("CreateProcessW");
  }
  ::CloseHandle(started.hThread);
  process_ = reinterpret_cast<std::intptr_t>(started.hProcess);
  processId_ = started.dwProcessId;
}

ToolProcess::~ToolProcess() {
  if (process_ != 0) {
    kill();
    ::WaitForSingleObject(Handle(process_), INFINITE);
    ::CloseHandle(Handle(process_));
  }
}

void ToolProcess::signal(int number) const {
  if (process_ == 0) return;
  DWORD event = 0;
  switch (number) {
    case SIGINT:
      event = CTRL_C_EVENT;
      break;
    case SIGBREAK:
      event = CTRL_BREAK_EVENT;
      break;
    case SIGTERM:
      closeConsole();
      return;
    default:
      throw std::invalid_argument("no console event for signal " + std::to_string(number));
  }
  static const bool ignoring = ::SetConsoleCtrlHandler(IgnoreStopEvents, TRUE);
  if (!ignoring) Fail("SetConsoleCtrlHandler");
  // A console event goes to every process of a console, and only from one
  // of its own: the test process joins the tool's for the moment.
  ::FreeConsole();
  if (!::AttachConsole(static_cast<DWORD>(processId_))) Fail("AttachConsole");
  const bool sent = ::GenerateConsoleCtrlEvent(event, 0);
  const DWORD error = ::GetLastError();
  ::FreeConsole();
  if (!sent) {
    ::SetLastError(error);
    Fail("GenerateConsoleCtrlEvent");
  }
}

// The system tells a process that its console is closing by starting the
// process's dispatcher of console events, CtrlRoutine, on a new thread in it;
// kernel32 lies at one address in every process of a session.
void ToolProcess::closeConsole() const {
  const auto dispatch = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "CtrlRoutine")));
  if (dispatch == nullptr) Fail("CtrlRoutine");
  const HANDLE thread =
      ::CreateRemoteThread(Handle(process_), nullptr, 0, dispatch,
                           reinterpret_cast<void*>(std::uintptr_t{CTRL_CLOSE_EVENT}), 0, nullptr);
  if (thread == nullptr) Fail("CreateRemoteThread");
  ::CloseHandle(thread);
}

void ToolProcess::kill() const {
  if (process_ != 0 && !::TerminateProcess(Handle(process_), KilledExitCode)) {
    // A process that has ended already refuses; that is no failure.
    if (::WaitForSingleObject(Handle(process_), 0) != WAIT_OBJECT_0) Fail("TerminateProcess");
  }
}

std::optional<int> ToolProcess::awaitEnd(std::chrono::milliseconds bound) {
  if (process_ == 0) return std::nullopt;
  if (::WaitForSingleObject(Handle(process_), static_cast<DWORD>(bound.count())) != WAIT_OBJECT_0) {
    return std::nullopt;
  }
  DWORD code = 0;
  if (!::GetExitCodeProcess(Handle(process_), &code)) Fail("GetExitCodeProcess");
  ::CloseHandle(Handle(process_));
  process_ = 0;
  return static_cast<int>(code);
}

bool ToolProcess::running() const {
  return process_ != 0 && ::WaitForSingleObject(Handle(process_), 0) == WAIT_TIMEOUT;
}

std::string ToolProcess::out() const { return TextOf(FileText(dir_ / "stdout.txt")); }

std::string ToolProcess::err() { return TextOf(FileText(dir_ / "stderr.txt")); }

std::vector<int> StopSignalNumbers() { return {SIGINT}; }

std::filesystem::path VirtualInstrumentSettingsFolder(const std::filesystem::path& folder) {
  return folder / "RaZezi" / "Virtual instrument";
}

std::string SettingsFolderSetting(const std::filesystem::path& folder) {
  return "APPDATA=" + Utf8FromPath(folder);
}

int ExitStatus(int waitStatus) {
  return waitStatus == static_cast<int>(KilledExitCode) ? -1 : waitStatus;
}

}  // namespace razezi::test
