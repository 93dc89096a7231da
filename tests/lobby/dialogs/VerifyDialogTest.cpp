// The verification dialog on a recording connection: an image asked for at connect, its
// chunks gathered and shown, refused chunks, the new-image button and the code's check.
#include "lobby/dialogs/DlgVerifyCode.h"

#include "servers/VerifyImageMaker.h"
#include "tests/lobby/dialogs/DialogFixture.h"

namespace {

using namespace dialogtest;

class VerifyDialogTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dialog.Create()); }
    void SendImage(const std::string& code)
    {
        for (const auto& chunk : SimServer::ChunkVerifyImage(SimServer::MakeVerifyImage(code, 3)))
            ASSERT_TRUE(env.connection.Deliver(24, 2, chunk));
        ASSERT_TRUE(env.connection.Deliver(24, 5));
    }
    bool NewImageEnabled() const { return dialog.GetDlgItem(CDlgVerifyCode::kNewImage)->isEnabled(); }

    DialogEnvironment env;
    CDlgVerifyCode dialog{env.clock};
};

TEST_F(VerifyDialogTest, AnImageIsAskedForAtConnectAndShownWhenWhole)
{
    dialog.SetDlgItemText(CDlgVerifyCode::kCode, "old");
    dialog.Attach(&env.connection);
    EXPECT_EQ(dialog.GetDlgItemText(CDlgVerifyCode::kCode), "");
    ASSERT_EQ(env.connection.sinks.size(), 1u);
    EXPECT_EQ(env.connection.sinks[0].main, 24);
    auto sent = env.connection.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].main, 24);
    EXPECT_EQ(sent[0].sub, 1);
    EXPECT_TRUE(sent[0].data.empty());

    SendImage("52813");
    ASSERT_FALSE(dialog.VerifyImage().IsNull());
    EXPECT_EQ(dialog.VerifyImage().GetWidth(), 120);
    EXPECT_TRUE(NewImageEnabled());

    // A new image: the button waits for it, the old bytes are forgotten.
    dialog.SendCommand(CDlgVerifyCode::kNewImage);
    EXPECT_FALSE(NewImageEnabled());
    EXPECT_EQ(dialog.VerifyBuffer().Count(), 0u);
    sent = env.connection.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].sub, 1);
    SendImage("90417");
    EXPECT_TRUE(NewImageEnabled());
    dialog.ShowWindow(Kavrel::SW_SHOW);
    dialog.SetDlgItemText(CDlgVerifyCode::kCode, "90417");
    DialogEnvironment::Shot(dialog, "verify");
}

TEST_F(VerifyDialogTest, ShortOrOverlongChunksAndWrongSizesShowNothing)
{
    dialog.Attach(&env.connection);
    dialog.SendCommand(CDlgVerifyCode::kNewImage);
    EXPECT_FALSE(env.connection.Deliver(24, 2, std::vector<std::uint8_t>(4099)));
    // A length longer than the data that follows it.
    EXPECT_FALSE(env.connection.Deliver(24, 2, CRecordWriter().U32(4097).Zeros(4096).Data()));
    EXPECT_EQ(dialog.VerifyBuffer().Count(), 0u);

    // One byte short of a whole image: nothing shown, the button still waits.
    auto image = SimServer::MakeVerifyImage("11111", 1);
    image.pop_back();
    for (const auto& chunk : SimServer::ChunkVerifyImage(image))
        ASSERT_TRUE(env.connection.Deliver(24, 2, chunk));
    ASSERT_TRUE(env.connection.Deliver(24, 5));
    EXPECT_TRUE(dialog.VerifyImage().IsNull());
    EXPECT_FALSE(NewImageEnabled());
    // One byte over: likewise.
    ASSERT_TRUE(env.connection.Deliver(24, 2, CRecordWriter().U32(2).Zeros(4096).Data()));
    ASSERT_TRUE(env.connection.Deliver(24, 5));
    EXPECT_TRUE(dialog.VerifyImage().IsNull());

    // Other subs and mains are taken untouched.
    EXPECT_TRUE(env.connection.Deliver(24, 9, {1, 2}));
    EXPECT_TRUE(dialog.OnSocketRead(CMD_Command{25, 2}, nullptr, 0, nullptr));

    // A connection that ends lets the user ask again once it is back.
    env.connection.Close();
    EXPECT_TRUE(NewImageEnabled());
}

TEST_F(VerifyDialogTest, TheCodeNeedsFiveCharactersAndErrorsAreTold)
{
    env.connection.connected = false;
    dialog.Attach(&env.connection);
    EXPECT_TRUE(env.connection.TakeSent().empty());
    dialog.SendCommand(CDlgVerifyCode::kNewImage);  // not connected: nothing
    EXPECT_TRUE(NewImageEnabled());
    env.connection.Fail(99, "连接超时");
    EXPECT_EQ(env.TakeBoxes(), std::vector<std::string>{"连接超时"});
    EXPECT_EQ(env.TakeBoxSeconds(), std::vector<unsigned>{10});

    env.connection.Connect();
    EXPECT_EQ(env.connection.TakeSent().size(), 1u);
    dialog.SetDlgItemText(CDlgVerifyCode::kCode, "1234");
    dialog.SendCommand(IDOK);
    EXPECT_EQ(env.TakeBoxes(), std::vector<std::string>{"验证码位数不对，请重新输入。"});
    EXPECT_EQ(env.TakeBoxSeconds(), std::vector<unsigned>{10});
    EXPECT_EQ(dialog.GetDlgItemText(CDlgVerifyCode::kCode), "");
    dialog.SetDlgItemText(CDlgVerifyCode::kCode, "12345");
    dialog.SendCommand(IDOK);
    EXPECT_TRUE(env.TakeBoxes().empty());
    EXPECT_TRUE(env.connection.TakeSent().empty());
    dialog.SendCommand(CDlgVerifyCode::kClose);
    EXPECT_TRUE(env.connection.sinks.empty());
}

}  // namespace
