// Path splitting and joining for the dos commands.
#include "libs/core/dos/dos_path.h"

namespace core {

namespace {
// Splits script paths after the last separator and joins them again. The path part keeps its
// separator, so "Work:file" gives "Work:" and "file", which joinFullPath puts back together
// without an added slash.
constexpr const char* kSeparators = "/\\:";
}

std::string filePartOf(const std::string& path) {
    size_t cut = path.find_last_of(kSeparators);
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string pathPartOf(const std::string& path) {
    size_t cut = path.find_last_of(kSeparators);
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string joinFullPath(const std::string& dir, const std::string& file) {
    if (dir.empty()) return file;
    if (file.empty()) return dir;
    if (file[0] == '/') return file;
    char last = dir.back();
    if (last == '/' || last == '\\' || last == ':') return dir + file;
    return dir + "/" + file;
}

}  // namespace core
