// Directory helpers under the dos commands: listings, paths, creating a path.
#pragma once

#include <string>
#include <vector>

namespace core {

// dir and name joined with one "/" (name alone when dir is empty).
std::string joinPath(const std::string& dir, const std::string& name);

// The entries of a directory in the system's scan order, split into files
// and subdirectories (links count as what they point to; dangling links as files).
struct DirectoryListing {
    std::vector<std::string> files;
    std::vector<std::string> directories;
};
bool listDirectory(const std::string& path, DirectoryListing& out);

// The order of Sort without a compare function: bytes compared after the
// Latin-1 upper-case folding, a shorter prefix first.
bool lessIgnoringCase(const std::string& a, const std::string& b);

// Creates every missing directory along a "/"-separated system path. False
// when a component exists as something else than a directory or cannot be
// made; the directories this call made are then removed again. On success
// the ones it made are appended to `made` when given.
bool makeDirectories(const std::string& path, std::vector<std::string>* made = nullptr);
// Removes directories listed in the order they were made, newest first;
// a directory that is no longer empty stays.
void removeMadeDirectories(const std::vector<std::string>& made);

}  // namespace core
