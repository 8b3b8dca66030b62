#include "driver/library_search.h"

namespace razezi {

void LimitLibrarySearch() {}

}  // namespace razezi
