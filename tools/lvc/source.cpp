// Source files, global line numbering and name folding.
#include "tools/lvc/source.h"

#include <fstream>
#include <sstream>

#include "tools/lvc/diagnostics.h"

namespace lvc {

// Keeps the files of one compilation in the order they were added and gives each the next free run
// of global lines. Paths are compared as plain strings, so two spellings of one path are two
// files.
std::string Diagnostic::format() const {
    return file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + message;
}

uint32_t SourceSet::add(std::string name, std::string path, std::string text) {
    SourceFile f;
    f.name = std::move(name);
    f.path = std::move(path);
    f.text = std::move(text);
    // The text after the last line feed counts as a line too: "a\nb\n" has 3 and an empty text 1,
    // so no two files share a first line.
    f.lineCount = 1;
    for (char c : f.text)
        if (c == '\n') ++f.lineCount;
    f.firstLine = nextLine_;
    nextLine_ += f.lineCount;
    files_.push_back(std::move(f));
    return uint32_t(files_.size() - 1);
}

int SourceSet::find(const std::string& path) const {
    for (size_t i = 0; i < files_.size(); ++i)
        if (files_[i].path == path) return int(i);
    return -1;
}

bool readFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return false;
    out = ss.str();
    return true;
}

std::string foldName(std::string_view name) {
    std::string out(name);
    for (char& ch : out) {
        // Where char is signed, 0xC0 would be negative and miss the Latin-1 range below.
        auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDD && c != 0xD7)) ch = static_cast<char>(c + 0x20);
    }
    return out;
}

}  // namespace lvc
