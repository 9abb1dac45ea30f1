// Applying XOR patches in pieces.
#include "libs/core/dos/patch.h"

#include <algorithm>
#include <memory>

#include "base/error_codes.h"
#include "io/stream.h"

namespace core {

namespace {
// Copies the source to dst in pieces through two buffers, changing the bytes on the way. After a
// piece is written its progress is told and then service is called. A nonzero code from either
// stops the work at once, and the pieces already written stay in dst.
constexpr int64_t kPiece = 16384;
}

int32_t applyPatch(io::Stream* src, io::Stream* patch, io::Stream* dst, const PatchProgress& progress,
                   const PatchService& service) {
    int64_t total = io::streamLength(src) - io::streamPosition(src);
    // With nothing left to read, nothing is written and no progress is told.
    if (total <= 0) return 0;
    auto data = std::make_unique<uint8_t[]>(kPiece);
    auto mask = std::make_unique<uint8_t[]>(kPiece);
    double step = 100.0 / static_cast<double>(total);
    double percent = 0;
    int shown = 0;
    for (int64_t done = 0; done < total;) {
        int64_t n = std::min(kPiece, total - done);
        if (io::readStream(src, data.get(), n) != n) return ERR_READ;
        int64_t patchLeft = std::max<int64_t>(0, io::streamLength(patch) - io::streamPosition(patch));
        // The patch may end inside a piece: the first m bytes are XORed, the others complemented.
        int64_t m = std::min(n, patchLeft);
        if (m > 0 && io::readStream(patch, mask.get(), m) != m) return ERR_READ;
        // 0x0F with patch byte 0x3C gives 0x33; past the patch it gives 0xF0. Complementing equals
        // XOR with 0xFF, so applying the same patch to the result restores the source.
        for (int64_t i = 0; i < n; ++i) data[i] = i < m ? data[i] ^ mask[i] : static_cast<uint8_t>(~data[i]);
        if (io::writeStream(dst, data.get(), n) != n) return ERR_WRITE;
        // The percentage grows byte by byte; every new whole value is told.
        for (int64_t i = 0; i < n; ++i) {
            percent += step;
            int now = static_cast<int>(percent);
            // Short sources skip values: 4 bytes step by 25 and tell 25, 50, 75 and 100.
            if (now != shown) {
                shown = now;
                if (progress)
                    if (int32_t err = progress(now)) return err;
            }
        }
        done += n;
        if (service)
            if (int32_t err = service()) return err;
    }
    return 0;
}

}  // namespace core
