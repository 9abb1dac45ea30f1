// The compiled form of one function, as the chunk writer stores it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lvc {

struct Constant {
    enum Kind : uint8_t { Nil = 0, Number = 3, String = 4 } kind = Nil;
    double number = 0;
    std::string text;
};

struct LocalVarInfo {
    std::string name;
    int32_t startPc = 0;  // first instruction where the variable is active
    int32_t endPc = 0;    // first instruction where it is no longer active
};

struct Prototype {
    std::optional<std::string> source;  // absent: same source as the enclosing function
    int32_t lineDefined = 0;
    uint8_t numUpvalues = 0;
    uint8_t numParams = 0;
    uint8_t isVararg = 0;
    uint8_t maxStack = 2;
    std::vector<int32_t> lineInfo;  // one global line per instruction
    std::vector<LocalVarInfo> locals;
    std::vector<std::string> upvalueNames;
    std::vector<Constant> constants;
    std::vector<std::unique_ptr<Prototype>> protos;
    std::vector<uint32_t> code;
};

}  // namespace lvc
