#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The file operations of the virtual instrument, on the C runtime's file
// descriptors (which ::close closes on every system). Each fails as the
// POSIX call does: -1 (or false) with errno set. Paths are passed on as the
// environment gave them. One implementation per system (sim_file_*.cpp).
namespace razezi::sim {

// Opens `path` for appending, creating it if need be; never inherited by a
// child process.
int OpenForAppending(const std::string& path);
// Opens `path` for reading without waiting (a named pipe would otherwise hold
// the open until something writes into it).
int OpenForReading(const std::string& path);

// One write of `size` bytes at the end of the file: the number written.
std::ptrdiff_t WriteOnce(int fd, const void* data, std::size_t size);
// Reads up to `size` bytes from `offset`: the number read, 0 at the end.
std::ptrdiff_t ReadAt(int fd, void* out, std::size_t size, std::uint64_t offset);

struct FileStatus {
  bool regular = false;  // a plain file, no folder, pipe or device
  std::uint64_t length = 0;
};
bool StatusOf(int fd, FileStatus& status);

}  // namespace razezi::sim
