// Splitting and joining script paths ("/" and backslash separate
// directories; ":" ends a volume name in the file-part rules).
#pragma once

#include <string>

namespace core {

// The text after the last "/", backslash or ":".
std::string filePartOf(const std::string& path);
// The text up to and including the last "/", backslash or ":"; "" when there is none.
std::string pathPartOf(const std::string& path);
// dir and file joined: an absolute file stands alone, an empty part gives
// the other, and one "/" goes between unless dir already ends in a separator.
std::string joinFullPath(const std::string& dir, const std::string& file);

}  // namespace core
