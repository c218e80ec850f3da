/*
 * Declares the version string that other sources share through one definition.
 */
#pragma once

namespace lanternslide::tools {

extern const char* const kToolVersion;

}  // namespace lanternslide::tools
