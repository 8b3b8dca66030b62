// The driver library bound as the maker ships it: hvdll.dll, loaded when the
// instrument is first needed (razezi.exe: when it starts) from the folders
// named below only, and called through the exports by ordinal.
#include <windows.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "calibration/ini_file.h"
#include "calibration/settings_location.h"
#include "driver/driver.h"
#include "driver/driver_export.h"
#include "driver/guarded_call.h"
#include "driver/hvdll.h"
#include "platform/failure.h"
#include "platform/utf8_path.h"
#include "platform/wide_text.h"

namespace razezi {
namespace {

using OpenCall = int32_t(HVDLL_CALL*)(void);
using ReadScanCall = int32_t(HVDLL_CALL*)(int32_t, const float**);
using IntegerCall = int32_t(HVDLL_CALL*)(int32_t);
using ConfigureCall = int32_t(HVDLL_CALL*)(int32_t, int32_t, int32_t);

constexpr const wchar_t* LibraryName = L"hvdll.dll";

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

// The folder the settings file names for a maker's package installed
// elsewhere ([Driver] Folder=), or nothing. Only a full path counts: a
// relative one would name a folder under the current one, which is never
// searched.
std::optional<std::filesystem::path> SettingsFolder() {
  const std::filesystem::path settings = SystemSettingsPlaces().file;
  const std::string named = ReadIniString(settings, "Driver", "Folder", "");
  if (named.empty()) return std::nullopt;
  std::filesystem::path folder = PathFromUtf8(named);
  if (!folder.is_absolute()) {
    throw Failure(Utf8FromPath(settings) + ": [Driver] Folder=" + named +
                  " is not a full path of a folder.");
  }
  return folder;
}

std::string SearchedText(const std::vector<std::filesystem::path>& searched) {
  std::string text = "Folders searched:";
  for (const std::filesystem::path& folder : searched) text += "\n  " + Utf8FromPath(folder);
  return text;
}

// A library that is there but would not load: the first one found.
struct Refused {
  std::filesystem::path file;
  DWORD error;
};

std::string RefusedText(const Refused& refused) {
  std::string text = "The driver library " + Utf8FromPath(refused.file) +
                     " could not be loaded (Windows error " + std::to_string(refused.error) + ").";
  if (refused.error == ERROR_BAD_EXE_FORMAT) {
    // A program loads only a library of its own width.
    text += sizeof(void*) == 8
                ? "\nIt is not a 64-bit library: a 32-bit driver needs the 32-bit RaZezi."
                : "\nIt is not a 32-bit library: a 64-bit driver needs the 64-bit RaZezi.";
  }
  return text;
}

bool Missing(const std::filesystem::path& file) {
  if (GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH;
}

// Loads hvdll.dll from the first of `folder` that holds one that loads. Its
// own dependencies are looked for beside it and in the system's folders, never
// in the current folder or on PATH.
HMODULE Load(const std::filesystem::path& folder, std::optional<Refused>& refused) {
  const std::filesystem::path file = folder / LibraryName;
  if (Missing(file)) return nullptr;
  const HMODULE module = LoadLibraryExW(
      file.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (module == nullptr && !refused) refused = Refused{file, GetLastError()};
  return module;
}

std::string LoadedFrom(HMODULE module) {
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return Narrowed(path);
}

// The library from the program's folder, the driver package's, or the one
// the settings file names, in this order; the settings file is read only when
// the first two have none that loads.
HMODULE LoadedLibrary(std::vector<std::filesystem::path>& searched) {
  std::optional<Refused> refused;
  searched = {ProgramFolder(), PackageFolder()};
  for (const std::filesystem::path& folder : searched) {
    if (const HMODULE module = Load(folder, refused)) return module;
  }
  if (const std::optional<std::filesystem::path> folder = SettingsFolder()) {
    searched.push_back(*folder);
    if (const HMODULE module = Load(*folder, refused)) return module;
  }
  if (refused) throw Failure(RefusedText(*refused) + "\n" + SearchedText(searched));
  throw Failure("The driver library hvdll.dll was not found.\n" + SearchedText(searched));
}

class OrdinalDriver final : public Driver {
public:
  OrdinalDriver() {
    std::vector<std::filesystem::path> searched;
    const HMODULE module = LoadedLibrary(searched);
    std::array<FARPROC, Exports.size()> found{};
    for (std::size_t i = 0; i < Exports.size(); ++i) {
      found[i] = GetProcAddress(module, MAKEINTRESOURCEA(Exports[i].ordinal));
      if (found[i] == nullptr) {
        const std::string path = LoadedFrom(module);
        FreeLibrary(module);
        throw Failure("The driver library hvdll.dll (" + path + ") has no export with ordinal " +
                      std::to_string(Exports[i].ordinal) + " (" + Exports[i].name + ").\n" +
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
