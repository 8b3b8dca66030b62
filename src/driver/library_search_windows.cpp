/*
 * Restricts by-name library loads to the program's folder and the system's folders.
 */
#include <windows.h>

#include "driver/library_search.h"

namespace razezi {

void LimitLibrarySearch() { ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS); }

}  // namespace razezi
