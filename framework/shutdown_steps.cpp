// The registered release steps, by stage.
#include "framework/shutdown_steps.h"

#include <map>
#include <vector>

namespace fw {
namespace {

// Holds release steps in a multimap ordered by stage, where steps of the same stage keep their
// order of addition, and runs a range of stages once.
std::multimap<ShutdownStage, std::function<void()>>& shutdownSteps() {
    static std::multimap<ShutdownStage, std::function<void()>> steps;
    return steps;
}

}  // namespace

void addShutdownStep(ShutdownStage stage, std::function<void()> step) {
    shutdownSteps().emplace(stage, std::move(step));
}

void runShutdownStages(ShutdownStage from, ShutdownStage to) {
    auto& steps = shutdownSteps();
    auto first = steps.lower_bound(from);
    auto last = steps.upper_bound(to);
    std::vector<std::function<void()>> due;
    for (auto it = first; it != last; ++it) due.push_back(std::move(it->second));
    // The due steps leave the map before the first one runs, so a step may add others without
    // disturbing this loop.
    steps.erase(first, last);
    for (auto& step : due) step();
}

}  // namespace fw
