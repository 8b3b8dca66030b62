// A driver library that lacks one of the operations the program binds
// (ordinal 7, DriverSetMode): the program must refuse to start on it.
#include "driver/hvdll.h"

extern "C" {

int32_t HVDLL_CALL DriverOpen(void) { return 0; }
int32_t HVDLL_CALL DriverReadScan(int32_t /*channel*/, const float** /*data*/) { return 1; }
int32_t HVDLL_CALL DriverSetScanTime(int32_t /*milliseconds*/) { return 0; }
int32_t HVDLL_CALL DriverClose(void) { return 0; }
int32_t HVDLL_CALL DriverConfigure(int32_t /*a*/, int32_t /*b*/, int32_t /*c*/) { return 0; }
}
