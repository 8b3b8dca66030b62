#pragma once

#include <string>

namespace razezi {

// The options of the file-open and file-save dialogs that the commands set.
struct FileDialogOptions {
  std::string title;
  std::string filterDescription;   // e.g. "Episodic Spectra (*.EP*)"
  std::string filterPattern;       // e.g. "*.EP*"
  std::string defaultExtension;    // added to a name typed without extension
  std::string initialName;         // preselected file name, may be empty
  bool promptOverwrite = false;    // save: ask before replacing an existing file
  bool keepCurrentFolder = false;  // leave the process's current folder unchanged
  bool existingFilesOnly = false;  // open: accept only a file that exists
};

}  // namespace razezi
