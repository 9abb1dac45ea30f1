// Requests to end the program (SIGTERM, SIGHUP, SIGINT) turned into a flag
// and a call on an ordinary thread, so that the run ends through the normal
// shutdown path instead of dying inside a signal handler.
#pragma once

namespace platform {

// Installs the handlers. Call before the window system starts: SDL installs
// its own handlers only where the default action is still in place. The
// handler records the signal and raises messagesPendingFlag(), so the line
// hook runs on the next script line; onStop is then called once on a thread
// of its own (never inside the handler), where it may wake waiting code. A
// second request while the first is pending ends the process at once (the
// default action), so a program stuck in a long command can still be stopped.
void installStopSignals(void (*onStop)(int signal));
// The signal that asked the program to end, or 0.
int stopSignalReceived();

}  // namespace platform
