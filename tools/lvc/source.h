// The source files of one compilation and their global line numbering.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lvc {

// The applet's bytecode numbers the lines of all its files consecutively: a
// file's line L has the global line firstLine + L - 1; the line map of the
// applet turns global lines back into file lines.
struct SourceFile {
    std::string name;  // as shown in messages and stored in the line map
    std::string path;  // where it was read from
    std::string text;
    uint32_t lineCount = 0;
    uint32_t firstLine = 1;  // global line of the file's first line
};

class SourceSet {
public:
    // Adds a file whose text is already known; returns its index.
    uint32_t add(std::string name, std::string path, std::string text);
    // Index of the file read from path, or -1 when it has not been added.
    int find(const std::string& path) const;

    const SourceFile& file(uint32_t index) const { return files_.at(index); }
    size_t size() const { return files_.size(); }
    uint32_t globalLine(uint32_t file, uint32_t line) const { return files_.at(file).firstLine + line - 1; }

private:
    std::vector<SourceFile> files_;
    uint32_t nextLine_ = 1;
};

// Reads a whole file; false when it cannot be read.
bool readFile(const std::string& path, std::string& out);

// Folds a name to lower case: A-Z and the Latin-1 letters 0xC0-0xDD except
// 0xD7 become their lower-case forms; other bytes stay.
std::string foldName(std::string_view name);

}  // namespace lvc
