/*
 * Does nothing: on POSIX the program stays in the folder it started in.
 */
#include "platform/start_folder.h"

namespace razezi {

void LeaveTheInstallationFolder() {}

}  // namespace razezi
