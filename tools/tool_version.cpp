/*
 * Defines the version string; the included extern declaration gives it external linkage.
 */
#include "tool_version.h"

namespace lanternslide::tools {

const char* const kToolVersion = "0.1.0";

}  // namespace lanternslide::tools
