#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// A small file the program keeps whole (the settings file): read at once,
// replaced at once.
namespace razezi {

// The whole file; nothing when it or its folder does not exist. Raises
// IoError with the system's text for any other failure.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file);

// Whether the process may put a new file in the place of the existing
// `file`: not when it is marked read-only (on POSIX: has no write
// permission at all), which holds for every user, nor when the process may
// not write it.
bool MayReplaceFile(const std::filesystem::path& file);

// Puts `bytes` in the place of `file`, creating it when it does not exist:
// written to a new file beside it, handed to the disk and moved over it in
// one step, so that `file` holds either the old or the new bytes, never a
// part, also after a crash. An existing file's permissions carry over (and
// its owner, where the process may give it away). False when any step
// fails, `file` then being as it was and no new file left behind.
bool ReplaceFileAtomically(const std::filesystem::path& file, std::string_view bytes);

}  // namespace razezi
