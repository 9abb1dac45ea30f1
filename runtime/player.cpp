// The run sequence of the player.
#include "runtime/player.h"

namespace rt {

int runPlayer(int, char**) { return 0; }

}  // namespace rt
