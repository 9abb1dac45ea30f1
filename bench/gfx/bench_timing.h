// Timing loops shared by the graphics benches. The machine is shared: every
// figure is the best of several short stretches, and contenders take turns
// so that a busy moment hurts all of them alike.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

// One timed stretch of at least `seconds`, in megapixels per second.
inline double rate(int64_t pixelsPerCall, const std::function<void()>& call, double seconds) {
    int64_t calls = 0;
    auto start = Clock::now();
    double elapsed = 0;
    do {
        call();
        ++calls;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < seconds);
    return static_cast<double>(calls * pixelsPerCall) / elapsed / 1e6;
}

// The contenders take `rounds` turns of `seconds` each; the best rate of each counts.
inline std::vector<double> race(int64_t pixelsPerCall, const std::vector<std::function<void()>>& contenders,
                                int rounds, double seconds) {
    std::vector<double> best(contenders.size(), 0);
    for (int round = 0; round < rounds; ++round)
        for (size_t i = 0; i < contenders.size(); ++i)
            best[i] = std::max(best[i], rate(pixelsPerCall, contenders[i], seconds));
    return best;
}

// The best of eight stretches of at least 100 ms, in milliseconds per call.
inline double bestMillis(const std::function<void()>& call) {
    double best = 1e9;
    for (int round = 0; round < 8; ++round) {
        auto start = Clock::now();
        int calls = 0;
        double elapsed = 0;
        do {
            call();
            ++calls;
            elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        } while (elapsed < 100);
        best = std::min(best, elapsed / calls);
    }
    return best;
}

}  // namespace bench
