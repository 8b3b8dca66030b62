/*
 * Asks the loaded driver library, through an optional export, what instrument it drives.
 */
#include "driver/driver_export.h"

namespace razezi {

std::string ExportedInstrumentName() {
  using NameFunction = const char* (*)();
  // Looked up once per process; without the export, every call yields empty text.
  static const auto name = reinterpret_cast<NameFunction>(FindDriverExport("DriverInstrumentName"));
  if (name == nullptr) return {};
  const char* text = name();
  return text == nullptr ? std::string() : std::string(text);
}

}  // namespace razezi
