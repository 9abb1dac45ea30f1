// Temporary directories for tests.
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace testsupport {

// mkdtemp() overwrites the X's with a unique ending and creates the directory, so it needs a
// writable, zero-terminated copy of the pattern.
TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lvtest-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
    path_ = name.data();
}

TempDir::~TempDir() {
    // With an error code, a failed removal does not throw from the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace testsupport
