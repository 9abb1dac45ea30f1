// Message ports between two processes and inside one: replies, user
// messages, names in use, long names, and messages left when a port closes.
#include "platform/os/ports.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/temp_dir.h"

namespace platform {
namespace {

class PortsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = temp.file("ports");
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
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The peer: answers two messages, then closes its port.
        if (openPublicPort("Peer") != PortStatus::Ok) _exit(1);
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
        _exit(0);
    }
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
    EXPECT_FALSE(reply.hasResult);

    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(portExists("Peer"));
    PortSender gone;
    EXPECT_EQ(gone.send("Peer", PortKind::Command, "x"), PortStatus::NotFound);
}

TEST_F(PortsTest, NamesOfAnyBytesAndLength) {
    for (std::string name : {std::string("with space/and:colon"), std::string(300, 'n'), std::string("\xe4\xf6")}) {
        ASSERT_EQ(openPublicPort(name), PortStatus::Ok) << name;
        EXPECT_TRUE(portExists(name));
        EXPECT_EQ(publicPortName(), name);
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

TEST_F(PortsTest, RefusesADirectoryOthersCanEnter) {
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    EXPECT_EQ(openPublicPort("Open"), PortStatus::Failed);
    EXPECT_FALSE(portExists("Open"));
}

}  // namespace
}  // namespace platform
