// Temporary files made during the run; all are deleted at exit, also after an error.
#pragma once

#include <string>

namespace rt {

// Creates a temporary file and remembers it for deletion. Empty on failure.
std::string createRunTempFile();
void deleteRunTempFiles();

}  // namespace rt
