// Temporary files made during the run; all are deleted at exit, also after an error.
#pragma once

#include <string>

namespace rt {

// Creates a temporary file and remembers it for deletion. Empty on failure.
std::string createRunTempFile();
// A temporary file without a directory entry: its name reopens it until
// deleteRunTempFiles, and nothing is left behind however the process ends
// (a named temporary file when the system offers no such files).
std::string createRunScratchFile();
void deleteRunTempFiles();

}  // namespace rt
