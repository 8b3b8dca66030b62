#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "platform/file_dialog.h"

// The common file-open (`save` false) or file-save dialog, modal to `owner`,
// with the options mapped onto its OFN_ flags. Returns the chosen file's full
// path, or nothing when cancelled; throws a Failure when the dialog fails.
// Without keepCurrentFolder the process's current folder becomes the chosen
// file's folder.
std::optional<std::string> ShowFileDialog(HWND owner, const razezi::FileDialogOptions& options,
                                          bool save);
