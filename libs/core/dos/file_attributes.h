// File information as scripts see it: the FILEATTR_ flags over Linux
// permission bits, and the file information table.
//
// The user's bits read as allowed operations: FILEATTR_READ_USR, _WRITE_USR
// and _EXECUTE_USR are the owner's r, w and x bits; FILEATTR_DELETE_USR
// follows the owner's w bit, because a write-protected file is the one that
// deleting treats as protected (as rm does). The group and other bits map to
// their FILEATTR_ counterparts. The Amiga-only bits (pure, archive, script,
// hidden, system, read-only) are never reported and ignored when set.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os/filesystem.h"
#include "vm/vm.h"

namespace core {

inline constexpr uint32_t kAttrReadUser = 1;
inline constexpr uint32_t kAttrWriteUser = 2;
inline constexpr uint32_t kAttrDeleteUser = 4;
inline constexpr uint32_t kAttrExecuteUser = 8;
inline constexpr uint32_t kAttrNormal = 65536;
// Flags of a virtual file: everything allowed.
inline constexpr uint32_t kVirtualFileFlags = 15;

uint32_t flagsFromMode(uint32_t mode);
// The permission bits for flags. FILEATTR_NORMAL gives the owner read and
// write on top of the current bits and keeps everything else.
uint32_t modeFromFlags(uint32_t flags, uint32_t currentMode);

// Fills the table on top of the stack with "type", "size" (files only),
// "flags", "time" and "comment" of a plain path.
void setFileInfoFields(vm::VmState* L, const std::string& path, const platform::PathInfo& info);
// The same for a virtual file of the given window size.
void setVirtualFileInfoFields(vm::VmState* L, uint64_t size);

}  // namespace core
