// Host-name look-ups on threads of their own: answers reach the caller on the GUI thread, and
// a look-up that hangs is left behind safely by its caller and by the resolver.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/HostNameResolver.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/Window.h"
#include "tests/support/HangingNameServer.h"
#include "tests/support/QtTestApp.h"

namespace {

constexpr UINT kMessage = WM_USER + 40;

// The window that hands the resolver's message back to it, as the rooms' and the log-on
// window do.
class AnswerWindow final : public win32::CWindow {
public:
    CThreadHostNameResolver* resolver = nullptr;
    int messages = 0;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == kMessage) {
            ++messages;
            if (resolver != nullptr)
                resolver->OnResolved(wParam);
            return 0;
        }
        return CWindow::WindowProc(message, wParam, lParam);
    }
};

class HostNameResolverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureQtApplication(); }
    void SetUp() override { ASSERT_TRUE(window.Create()); }

    win32::CMessageQueue queue;
    AnswerWindow window;
};

}  // namespace

TEST_F(HostNameResolverTest, AnswersComeOnTheGuiThreadOnePerName)
{
    CThreadHostNameResolver resolver(window.GetSafeHwnd(), kMessage, [](const std::string& name) -> std::uint32_t {
        if (name == "throws")
            throw std::runtime_error("the look-up failed");
        return name == "logon.example" ? inet_addr("10.0.0.9") : kNoHostAddress;
    });
    window.resolver = &resolver;
    std::vector<std::uint32_t> answer;
    bool answered = false;
    const auto ticket = resolver.Resolve({"logon.example", "nowhere.example", "throws"},
                                         [&](std::vector<std::uint32_t> got) {
                                             answer = std::move(got);
                                             answered = true;
                                         });
    ASSERT_TRUE(testsupport::RunNestedLoopUntil([&] { return answered; }));
    EXPECT_EQ(answer, (std::vector<std::uint32_t>{inet_addr("10.0.0.9"), kNoHostAddress, kNoHostAddress}));

    // The system's look-up by default: a dotted address stands as it is.
    CThreadHostNameResolver system(window.GetSafeHwnd(), kMessage);
    window.resolver = &system;
    answered = false;
    const auto again = system.Resolve({"127.0.0.1"}, [&](std::vector<std::uint32_t> got) {
        answer = std::move(got);
        answered = true;
    });
    ASSERT_TRUE(testsupport::RunNestedLoopUntil([&] { return answered; }));
    EXPECT_EQ(answer, std::vector<std::uint32_t>{inet_addr("127.0.0.1")});
}

// The caller gives up on a look-up that hangs, then the resolver itself goes; the look-up
// returns later: its thread ends by itself, touching nothing that went, and nobody hears
// the late answer.
TEST_F(HostNameResolverTest, AHungLookUpIsLeftBehindSafely)
{
    auto hung = std::make_shared<testsupport::HangingNameServer>(inet_addr("10.1.2.3"));
    const std::weak_ptr<testsupport::HangingNameServer> watch = hung;
    bool answered = false;
    {
        auto resolver = std::make_unique<CThreadHostNameResolver>(window.GetSafeHwnd(), kMessage,
                                                                  testsupport::HangingNameServer::LookUpOn(hung));
        window.resolver = resolver.get();
        auto ticket = resolver->Resolve({"hung.example"}, [&](std::vector<std::uint32_t>) { answered = true; });
        ASSERT_TRUE(testsupport::RunNestedLoopUntil([&] { return hung->Asked() == 1; }));
        ticket.reset();
        window.resolver = nullptr;
    }
    // Only the look-up thread holds the look-up now.
    hung->Answer();
    hung.reset();
    ASSERT_TRUE(testsupport::RunNestedLoopUntil([&] { return watch.expired(); }, 10000)) << "the thread never ended";
    queue.PumpPending();
    EXPECT_FALSE(answered);

    // A dropped ticket while the resolver stays: the answer comes and is thrown away.
    auto second = std::make_shared<testsupport::HangingNameServer>(inet_addr("10.1.2.3"));
    CThreadHostNameResolver resolver(window.GetSafeHwnd(), kMessage,
                                     testsupport::HangingNameServer::LookUpOn(second));
    window.resolver = &resolver;
    auto ticket = resolver.Resolve({"hung.example"}, [&](std::vector<std::uint32_t>) { answered = true; });
    ASSERT_TRUE(testsupport::RunNestedLoopUntil([&] { return second->Asked() == 1; }));
    ticket.reset();
    second->Answer();
    const int before = window.messages;
    ASSERT_TRUE(testsupport::RunNestedLoopUntil([&] { return window.messages > before; }));
    EXPECT_FALSE(answered);
}
