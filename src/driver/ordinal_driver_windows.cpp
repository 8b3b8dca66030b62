// The driver library bound as the maker ships it: hvdll.dll, loaded when the
// program starts and called through the exports by ordinal.
#include <windows.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/driver_export.h"
#include "driver/guarded_call.h"
#include "driver/hvdll.h"
#include "platform/failure.h"
#include "platform/wide_text.h"

namespace razezi {
namespace {

using OpenCall = int32_t(HVDLL_CALL*)(void);
using ReadScanCall = int32_t(HVDLL_CALL*)(int32_t, const float**);
using IntegerCall = int32_t(HVDLL_CALL*)(int32_t);
using ConfigureCall = int32_t(HVDLL_CALL*)(int32_t, int32_t, int32_t);

constexpr wchar_t LibraryName[] = L"hvdll.dll";

struct Export {
  WORD ordinal;
  const char* name;
};

// In the order of the members of OrdinalDriver below.
constexpr std::array<Export, 6> Exports{{
    {1, "DriverOpen"},
    {2, "DriverReadScan"},
    {3, "DriverSetScanTime"},
    {4, "DriverClose"},
    {5, "DriverConfigure"},
    {7, "DriverSetMode"},
}};

std::filesystem::path ProgramFolder() {
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return std::filesystem::path(path).parent_path();
}

// The driver package's folder on the current drive.
std::filesystem::path PackageFolder() {
  const std::wstring rooted = Widened(DriverPackageFolder);
  std::wstring path(32768, L'\0');
  const DWORD length =
      GetFullPathNameW(rooted.c_str(), static_cast<DWORD>(path.size()), path.data(), nullptr);
  path.resize(length < path.size() ? length : 0);
  return path.empty() ? std::filesystem::path(rooted) : std::filesystem::path(path);
}

struct Location {
  std::string shown;             // how the message names it
  std::filesystem::path folder;  // empty: the system's standard search
};

std::string SearchedText(const std::vector<Location>& searched) {
  std::string text = "Folders searched:";
  for (const Location& location : searched) text += "\r  " + location.shown;
  return text;
}

HMODULE Load(const Location& location) {
  if (location.folder.empty()) return LoadLibraryW(LibraryName);
  // The library's own dependencies are then looked for beside it.
  return LoadLibraryExW((location.folder / LibraryName).c_str(), nullptr,
                        LOAD_WITH_ALTERED_SEARCH_PATH);
}

std::string LoadedFrom(HMODULE module) {
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return Narrowed(path);
}

class OrdinalDriver final : public Driver {
public:
  OrdinalDriver() {
    const std::vector<Location> searched = {
        {Narrowed(ProgramFolder().wstring()), ProgramFolder()},
        {"the system's search path", {}},
        {Narrowed(PackageFolder().wstring()), PackageFolder()},
    };
    HMODULE module = nullptr;
    for (const Location& location : searched) {
      module = Load(location);
      if (module != nullptr) break;
    }
    if (module == nullptr) {
      throw Failure("The driver library hvdll.dll was not found, or could not be loaded.\r" +
                    SearchedText(searched));
    }
    std::array<FARPROC, Exports.size()> found{};
    for (std::size_t i = 0; i < Exports.size(); ++i) {
      found[i] = GetProcAddress(module, MAKEINTRESOURCEA(Exports[i].ordinal));
      if (found[i] == nullptr) {
        const std::string path = LoadedFrom(module);
        FreeLibrary(module);
        throw Failure("The driver library hvdll.dll (" + path + ") has no export with ordinal " +
                      std::to_string(Exports[i].ordinal) + " (" + Exports[i].name + ").\r" +
                      SearchedText(searched));
      }
    }
    open_ = reinterpret_cast<OpenCall>(reinterpret_cast<void*>(found[0]));
    readScan_ = reinterpret_cast<ReadScanCall>(reinterpret_cast<void*>(found[1]));
    setScanTime_ = reinterpret_cast<IntegerCall>(reinterpret_cast<void*>(found[2]));
    close_ = reinterpret_cast<OpenCall>(reinterpret_cast<void*>(found[3]));
    configure_ = reinterpret_cast<ConfigureCall>(reinterpret_cast<void*>(found[4]));
    setMode_ = reinterpret_cast<IntegerCall>(reinterpret_cast<void*>(found[5]));
  }

  std::int32_t DriverOpen() override {
    return GuardedDriverCall([this] { return open_(); });
  }
  std::int32_t DriverReadScan(std::int32_t channel, const float** data) override {
    return GuardedDriverCall([=, this] { return readScan_(channel, data); });
  }
  std::int32_t DriverSetScanTime(std::int32_t milliseconds) override {
    return GuardedDriverCall([=, this] { return setScanTime_(milliseconds); });
  }
  std::int32_t DriverClose() override {
    return GuardedDriverCall([this] { return close_(); });
  }
  std::int32_t DriverConfigure(std::int32_t a, std::int32_t b, std::int32_t c) override {
    return GuardedDriverCall([=, this] { return configure_(a, b, c); });
  }
  std::int32_t DriverSetMode(std::int32_t mode) override {
    return GuardedDriverCall([=, this] { return setMode_(mode); });
  }
  std::string InstrumentName() override { return ExportedInstrumentName(); }

private:
  OpenCall open_;
  ReadScanCall readScan_;
  IntegerCall setScanTime_;
  OpenCall close_;
  ConfigureCall configure_;
  IntegerCall setMode_;
};

}  // namespace

// Never destroyed, and the library never unloaded: the process exit hooks
// shut the instrument down through it. The first call loads the library and
// throws a Failure naming what is missing and where it was looked for.
Driver& LinkedDriver() {
  static Driver* const driver = new OrdinalDriver;
  return *driver;
}

}  // namespace razezi
