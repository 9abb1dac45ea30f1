// The run sequence of the player: start-up, applet, main chunk, shutdown.
#pragma once

namespace rt {

// The portable main: runs one applet from start to shutdown. Returns the
// process exit status: 1 when the run ended with a reported error, else 0.
int runPlayer(int argc, char** argv);

}  // namespace rt
