// ApplyPatch: every byte of the source, XORed with the next byte of the
// patch while the patch lasts, and complemented after its end.
#pragma once

#include <cstdint>
#include <functional>

namespace io {
struct Stream;
}

namespace core {

// Told every new whole percentage; returns 0 to go on or an error code.
using PatchProgress = std::function<int32_t(int percent)>;
// Called between pieces of work so that events are serviced; returns 0 or
// the code with which a request to end the program stops the patch.
using PatchService = std::function<int32_t()>;

// Patches the source's bytes from its position to its end into dst.
// Returns 0, ERR_READ or ERR_WRITE, or the code of progress or service.
int32_t applyPatch(io::Stream* src, io::Stream* patch, io::Stream* dst, const PatchProgress& progress,
                   const PatchService& service);

}  // namespace core
