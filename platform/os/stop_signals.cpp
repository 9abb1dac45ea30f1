// Handlers that turn termination requests into a flag and a call on a thread.
#include "platform/os/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/os/process_env.h"

namespace platform {
namespace {

// Turns the first stop signal into a recorded number, a raised pending flag and one byte in a
// pipe. A detached thread blocks on that pipe and calls onStop outside the handler, where ordinary
// code may run. The pipe must exist before the handlers are installed, since they write to it.
volatile sig_atomic_t gStopSignal = 0;
int gWakeFds[2] = {-1, -1};

void onStopSignal(int sig) {
    if (gStopSignal != 0) {
        // The raised signal stays blocked while its own handler runs, so the default action
        // follows on return.
        signal(sig, SIG_DFL);
        raise(sig);
        return;
    }
    // write may change errno, which the interrupted code may be about to read.
    int saved = errno;
    gStopSignal = sig;
    messagesPendingFlag() = 1;
    char byte = 1;
    ssize_t ignored = write(gWakeFds[1], &byte, 1);
    (void)ignored;
    errno = saved;
}

}  // namespace

void installStopSignals(void (*onStop)(int signal)) {
    // A second call does nothing once the pipe exists.
    if (gWakeFds[0] >= 0 || pipe2(gWakeFds, O_CLOEXEC) != 0) return;
    std::thread([onStop] {
        char byte;
        ssize_t n;
        do n = read(gWakeFds[0], &byte, 1);
        while (n < 0 && errno == EINTR);
        if (n == 1 && onStop) onStop(gStopSignal);
    }).detach();
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) sigaction(sig, &action, nullptr);
}

int stopSignalReceived() { return gStopSignal; }

}  // namespace platform
