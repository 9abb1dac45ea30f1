// lvport: sends a command, a script or a message to a program's message
// port and prints the reply's result text; the exit status is the reply's
// return code. With --serve it answers every message on a port of its own
// by echoing the text (a peer for tests and experiments).
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/os/ports.h"

namespace {

// Acts as either end of a port conversation: main hands over to serve, which answers messages
// until a signal or the count stops it, or sends a single message and waits for the reply. The
// signal handlers only set this flag, and the serve loop tests it between messages.
volatile std::sig_atomic_t stopRequested = 0;

int usage() {
    fprintf(stderr,
            "usage: lvport [--command | --file | --text | --message] PORT TEXT...\n"
            "       lvport --serve PORT [COUNT]\n");
    return 2;
}

// A count of zero or less means no limit. Only answered messages count towards it.
int serve(const std::string& name, long count) {
    if (platform::openPublicPort(name) != platform::PortStatus::Ok) {
        fprintf(stderr, "lvport: cannot open port %s\n", name.c_str());
        return 10;
    }
    signal(SIGINT, [](int) { stopRequested = 1; });
    signal(SIGTERM, [](int) { stopRequested = 1; });
    for (long served = 0; !stopRequested && (count <= 0 || served < count);) {
        platform::PortMessage message;
        // A fetch without a message returns to the loop condition, so a stop request is noticed
        // even when nobody sends.
        if (!platform::fetchPortMessage(message, 200'000)) continue;
        printf("%d %s\n", static_cast<int>(message.kind), message.text.c_str());
        // Output to a pipe or file is buffered in blocks; without the flush its reader would see
        // the line late.
        fflush(stdout);
        platform::PortReply reply;
        reply.hasResult = true;
        reply.result = message.text;
        platform::replyPortMessage(message.id, reply);
        ++served;
    }
    platform::closePublicPort();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    platform::PortKind kind = platform::PortKind::Command;
    int i = 1;
    if (i < argc && strcmp(argv[i], "--serve") == 0) {
        if (argc < 3) return usage();
        // A missing or non-numeric COUNT becomes 0 and so serves without limit.
        return serve(argv[2], argc > 3 ? strtol(argv[3], nullptr, 10) : 0);
    }
    if (i < argc && strncmp(argv[i], "--", 2) == 0) {
        std::string option = argv[i++];
        if (option == "--command") kind = platform::PortKind::Command;
        else if (option == "--file") kind = platform::PortKind::ScriptFile;
        else if (option == "--text") kind = platform::PortKind::ScriptText;
        else if (option == "--message") kind = platform::PortKind::UserMessage;
        else return usage();
    }
    if (argc - i < 2) return usage();
    std::string port = argv[i++];
    std::string text = argv[i++];
    // The remaining arguments are joined with single spaces: a b sends "a b".
    for (; i < argc; ++i) text += std::string(" ") + argv[i];

    platform::PortSender sender;
    if (sender.send(port, kind, text) != platform::PortStatus::Ok) {
        fprintf(stderr, "lvport: no port %s\n", port.c_str());
        return 10;
    }
    while (!sender.waitReply(1'000'000)) {
    }
    if (sender.failed()) {
        fprintf(stderr, "lvport: port %s gave no reply\n", port.c_str());
        return 10;
    }
    const platform::PortReply& reply = sender.reply();
    if (reply.hasResult) printf("%s\n", reply.result.c_str());
    if (reply.returnCode != 0) fprintf(stderr, "lvport: return code %d/%d\n", reply.returnCode, reply.secondary);
    // An exit status keeps only 8 bits, so a return code of 256 would look like success; codes
    // outside 0 to 255 become 255.
    return reply.returnCode < 0 || reply.returnCode > 255 ? 255 : reply.returnCode;
}
