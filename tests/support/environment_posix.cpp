/*
 * Wraps setenv, which overwrites any value, and unsetenv; each is true on a zero return.
 */
#include <stdlib.h>

#include "environment.h"

namespace razezi::test {

bool SetVariable(const char* name, const std::string& value) {
  return ::setenv(name, value.c_str(), 1) == 0;
}

bool UnsetVariable(const char* name) { return ::unsetenv(name) == 0; }

}  // namespace razezi::test
