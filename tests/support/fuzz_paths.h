// Fuzzers: a source and a destination file of this process under /tmp,
// removed when the fuzzer exits.
#pragma once

#include <unistd.h>

#include <string>

namespace core {

struct FuzzPaths {
    std::string src;
    std::string dst;
    explicit FuzzPaths(const std::string& name) {
        std::string base = "/tmp/" + name + "_" + std::to_string(getpid());
        src = base + ".in";
        dst = base + ".out";
    }
    ~FuzzPaths() {
        unlink(src.c_str());
        unlink(dst.c_str());
    }
};

}  // namespace core
