// The player's program entry: make sure of the stack, then run.
#include <cstdio>

#include "platform/platform.h"
#include "runtime/player.h"

int main(int argc, char** argv) {
    constexpr std::size_t kPlayerStackBytes = 0x40000;
    int result = 0;
    if (!platform::runWithStack(kPlayerStackBytes, [&] { result = rt::runPlayer(argc, argv); })) {
        printf("Cannot grow stack size.\n");
        return 0;
    }
    return result;
}
