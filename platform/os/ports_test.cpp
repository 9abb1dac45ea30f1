// Message ports between two processes and inside one: replies, user
// messages, names in use, long names, and messages left when a port closes.
#include "platform/os/ports.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace platform {
namespace {

// Exercises the port service over real sockets, in a fresh private directory that SetUp names
// through LV_PORT_DIR. Some tests fork a child that owns the port while the parent sends; the
// others send from this process to its own port, which works because a watcher task accepts
// messages independently of the caller. exchange() is the shared path for one message and its
// reply. TearDown closes this process's port before the variable goes away, also after tests that
// opened none.
class PortsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = temp.file("ports");
        // The mode must be 0700, because the service refuses a directory that others can enter.
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        setenv("LV_PORT_DIR", dir.c_str(), 1);
    }
    void TearDown() override {
        closePublicPort();
        unsetenv("LV_PORT_DIR");
    }

    // Sends and waits for the reply (bounded, so a fault cannot hang the test).
    static bool exchange(const std::string& port, PortKind kind, const std::string& text, PortReply& reply) {
        PortSender sender;
        if (sender.send(port, kind, text) != PortStatus::Ok) return false;
        // 500 slices of 10 ms bound the wait to about five seconds.
        for (int i = 0; i < 500 && !sender.waitReply(10'000); ++i) {
        }
        if (sender.failed()) return false;
        reply = sender.reply();
        return true;
    }

    testsupport::TempDir temp;
    std::string dir;
};

TEST_F(PortsTest, RoundTripWithAnotherProcess) {
    // The fork comes before the parent opens a port: only the calling thread survives in a child,
    // so an inherited watcher would not run there.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The peer: answers two messages, then closes its port.
        if (openPublicPort("Peer") != PortStatus::Ok) _exit(1);
        // Counts fetched messages, not rounds, so a timeout of 100 ms just tries again. The user
        // message is fetched here too; its reply is ignored because arrival already acknowledged
        // it.
        for (int served = 0; served < 2;) {
            PortMessage m;
            if (!fetchPortMessage(m, 100'000)) continue;
            PortReply r;
            r.returnCode = m.kind == PortKind::Command ? 3 : 0;
            r.secondary = 4;
            r.hasResult = true;
            r.result = "got " + m.text;
            replyPortMessage(m.id, r);
            ++served;
        }
        closePublicPort();
        // _exit keeps the child from running the rest of the test program and from flushing output
        // buffers copied from the parent.
        _exit(0);
    }
    // The child needs time to open its port; 200 rounds of 10 ms allow about two seconds.
    for (int i = 0; i < 200 && !portExists("Peer"); ++i) usleep(10'000);
    ASSERT_TRUE(portExists("Peer"));
    EXPECT_EQ(openPublicPort("Peer"), PortStatus::NameInUse);

    PortReply reply;
    ASSERT_TRUE(exchange("Peer", PortKind::Command, "hello", reply));
    EXPECT_EQ(reply.returnCode, 3);
    EXPECT_EQ(reply.secondary, 4);
    EXPECT_TRUE(reply.hasResult);
    EXPECT_EQ(reply.result, "got hello");
    // User messages are acknowledged on arrival, without a result.
    ASSERT_TRUE(exchange("Peer", PortKind::UserMessage, "note", reply));
    EXPECT_EQ(reply.returnCode, 0);
    // The child answers "note" with a result, so its absence here shows that the acknowledgement
    // on arrival was the reply that counted.
    EXPECT_FALSE(reply.hasResult);

    int status = 0;
    // Only after the child has ended is it certain that its port is closed, which the checks below
    // depend on.
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(portExists("Peer"));
    PortSender gone;
    EXPECT_EQ(gone.send("Peer", PortKind::Command, "x"), PortStatus::NotFound);
}

TEST_F(PortsTest, NamesOfAnyBytesAndLength) {
    // A slash cannot stand in a file name, 300 bytes do not fit a socket address, and the last
    // name is not valid UTF-8. The service therefore cannot use such names directly as paths.
    for (std::string name : {std::string("with space/and:colon"), std::string(300, 'n'), std::string("\xe4\xf6")}) {
        ASSERT_EQ(openPublicPort(name), PortStatus::Ok) << name;
        EXPECT_TRUE(portExists(name));
        EXPECT_EQ(publicPortName(), name);
        // For the 300-byte name this also catches a service that merely cuts names to length,
        // since both would then look the same.
        EXPECT_FALSE(portExists(name + "x"));
        closePublicPort();
        EXPECT_FALSE(portExists(name));
    }
    EXPECT_EQ(openPublicPort(""), PortStatus::Failed);
}

TEST_F(PortsTest, ClosingAnswersWaitingMessages) {
    ASSERT_EQ(openPublicPort("Self"), PortStatus::Ok);
    PortSender sender;
    ASSERT_EQ(sender.send("Self", PortKind::ScriptText, "say 1"), PortStatus::Ok);
    PortMessage message;
    // Fetching takes the message out of the queue, so the close below must also answer messages
    // the program already holds.
    ASSERT_TRUE(fetchPortMessage(message, 5'000'000));
    EXPECT_EQ(message.kind, PortKind::ScriptText);
    EXPECT_EQ(message.text, "say 1");
    EXPECT_FALSE(sender.waitReply(10'000));  // not answered yet
    closePublicPort();
    for (int i = 0; i < 500 && !sender.waitReply(10'000); ++i) {
    }
    ASSERT_FALSE(sender.failed());
    EXPECT_EQ(sender.reply().returnCode, 20);
}

// CPU time this process used, in milliseconds.
int64_t cpuMillis() {
    // RUSAGE_SELF sums all threads, so the watcher's work is counted. For example, 1 s 250000 us
    // of user time and 50000 us of system time give 1000 + 300 = 1300.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000LL + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
}

// Connects to the port's socket and sends nothing.
int connectSilently(const std::string& dir, const std::string& port) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Relies on a short plain name such as "Busy" being the socket's file name as it stands. A
    // path too long for sun_path is cut, and the connect then normally fails.
    snprintf(addr.sun_path, sizeof addr.sun_path, "%s/%s", dir.c_str(), port.c_str());
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

TEST_F(PortsTest, ASilentSenderHoldsUpNobody) {
    ASSERT_EQ(openPublicPort("Busy"), PortStatus::Ok);
    int silent = connectSilently(dir, "Busy");
    ASSERT_GE(silent, 0);
    // The clock starts with the silent connection already made, so a watcher that waited for its
    // request first would exceed the second allowed below.
    auto start = std::chrono::steady_clock::now();
    PortReply reply;
    ASSERT_TRUE(exchange("Busy", PortKind::UserMessage, "hello", reply));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    close(silent);
}

TEST_F(PortsTest, UnansweredMessagesAreBounded) {
    ASSERT_EQ(openPublicPort("Flood"), PortStatus::Ok);
    std::vector<std::unique_ptr<PortSender>> senders;
    for (int i = 0; i < 100; ++i) {
        // Senders live behind pointers because they cannot be copied, and they stay in the vector
        // so that their connections remain open while unanswered.
        senders.push_back(std::make_unique<PortSender>());
        ASSERT_EQ(senders.back()->send("Flood", PortKind::Command, "cmd " + std::to_string(i)), PortStatus::Ok);
    }
    // Those beyond the bound are answered at once; the others wait for the program.
    // Sweeps until nothing more has arrived for a while.
    std::vector<bool> done(senders.size(), false);
    // Ends after 20 rounds in a row without a reply, about 0.2 s, or after 500 rounds, about 5 s.
    // Each reply sets the quiet count back to 0.
    for (int quiet = 0, round = 0; quiet < 20 && round < 500; ++round) {
        bool any = false;
        for (size_t i = 0; i < senders.size(); ++i)
            if (!done[i] && senders[i]->waitReply(0)) done[i] = any = true;
        quiet = any ? 0 : quiet + 1;
        usleep(10'000);
    }
    int refused = 0, waiting = 0;
    // A sender that failed or got another reply falls in neither count, so the sum of 100 below
    // also proves that none was lost.
    for (size_t i = 0; i < senders.size(); ++i) {
        if (!done[i]) ++waiting;
        else if (!senders[i]->failed() && senders[i]->reply().returnCode == 20 && senders[i]->reply().secondary == 1)
            ++refused;
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(waiting, 0);
    EXPECT_EQ(refused + waiting, 100);
    int fetched = 0;
    // With no wait time the fetch only looks, so the loop ends when the queue is empty. Every
    // unanswered sender must have its message there.
    for (PortMessage m; fetchPortMessage(m);) ++fetched;
    EXPECT_EQ(fetched, waiting);
}

TEST_F(PortsTest, OutOfDescriptorsTheWatcherRests) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The port's process can hold only a few more descriptors.
        if (openPublicPort("Starved") != PortStatus::Ok) _exit(2);
        // dup returns the lowest free descriptor number, which shows where the next ones will be
        // allocated.
        int highest = dup(0);
        close(highest);
        // The limit is one above the highest number allowed. If the free number is 7, the limit is
        // 11 and descriptors 7 to 10 can still be opened, provided they are free.
        rlimit lim{static_cast<rlim_t>(highest + 4), static_cast<rlim_t>(highest + 4)};
        if (setrlimit(RLIMIT_NOFILE, &lim) != 0) _exit(3);
        usleep(1'500'000);  // the parent floods the port meanwhile
        // Measures one second after the flood has arrived. A watcher retrying a failed accept
        // without pause would use close to 1000 ms of CPU time, well above the 300 allowed.
        int64_t before = cpuMillis();
        usleep(1'000'000);
        _exit(cpuMillis() - before < 300 ? 0 : 1);
    }
    for (int i = 0; i < 200 && !portExists("Starved"); ++i) usleep(10'000);
    std::vector<std::unique_ptr<PortSender>> senders;
    for (int i = 0; i < 40; ++i) {
        senders.push_back(std::make_unique<PortSender>());
        // The status is ignored, since a starved port may fail some sends; the senders stay open
        // until the child has finished measuring.
        senders.back()->send("Starved", PortKind::Command, "x");
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the watcher kept a core busy";
}

TEST_F(PortsTest, RefusesADirectoryOthersCanEnter) {
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    EXPECT_EQ(openPublicPort("Open"), PortStatus::Failed);
    EXPECT_FALSE(portExists("Open"));
}

}  // namespace
}  // namespace platform
