// The user-centre dialog on a recording connection with the lobby service reading the
// replies first, as in the program: its pages, the nickname, binding and password checks
// with their messages in the lobby's error box, the bytes of the password and question
// requests, the results, the image chunks, and the avatar dialog it opens.
#include "lobby/dialogs/DlgUserCenter.h"

#include "lobby/SelfUserRecord.h"
#include "lobby/service/LobbyService.h"
#include "platform/brannic/MD5Encrypt.h"
#include "servers/VerifyImageMaker.h"
#include "tests/lobby/EventFixture.h"
#include "tests/lobby/dialogs/DialogFixture.h"

namespace {

using namespace dialogtest;

std::string Digest(const char* password)
{
    char digest[33];
    CMD5Encrypt::EncryptData(password, digest);
    return digest;
}

class UserCenterDialogTest : public EventFixture {
protected:
    void SetUp() override
    {
        EventFixture::SetUp();
        Record({"SHOW_ERROR_STR"});
        env.connection.service = &service;
        ASSERT_TRUE(dialog.Create());
    }
    void Attach()
    {
        dialog.Attach(&env.connection);
        env.connection.TakeSent();
    }
    void Choose(int page)
    {
        dialog.TabCtrl()->setCurrentIndex(page);
        ASSERT_EQ(dialog.GetPage(), page);
    }
    void Type(int id, const char* text) { dialog.SetDlgItemText(id, text); }
    bool Visible(int id) const { return !dialog.GetDlgItem(id)->isHidden(); }
    bool Enabled(int id) const { return dialog.GetDlgItem(id)->isEnabled(); }
    // The texts shown since the last call, as "seconds|text".
    std::vector<std::string> Shown()
    {
        std::vector<std::string> texts;
        for (const std::string& line : Events())
            texts.push_back(line.substr(std::string("SHOW_ERROR_STR|").size()));
        return texts;
    }

    DialogEnvironment env;
    CLobbyService service{ServiceEnvironment(env)};
    CDlgUserCenter dialog{env.clock};
};

TEST_F(UserCenterDialogTest, AttachPlacesThePictureButtonAndShowsTheNicknamePage)
{
    GetSelfUserRecord().wFaceID = SelfUserRecord::kCustomFace;
    dialog.Attach(&env.connection);
    EXPECT_EQ(dialog.GetDlgItem(CDlgUserCenter::kPicture)->pos(), QPoint(300, 270));
    ASSERT_EQ(env.connection.sinks.size(), 1u);
    EXPECT_EQ(env.connection.sinks[0].main, 25);
    EXPECT_TRUE(env.connection.TakeSent().empty());  // nothing is asked for at connect
    GetSelfUserRecord().wFaceID = 4;
    dialog.Attach(&env.connection);
    EXPECT_EQ(dialog.GetDlgItem(CDlgUserCenter::kPicture)->pos(), QPoint(190, 290));
    EXPECT_EQ(env.connection.sinks.size(), 1u);

    EXPECT_EQ(dialog.GetDlgItemText(CDlgUserCenter::kNickName), "演示一号");
    for (int id : std::initializer_list<int>{CDlgUserCenter::kNickName, CDlgUserCenter::kSignature,
                                             CDlgUserCenter::kCombo, CDlgUserCenter::kPicture, IDOK, IDCANCEL})
        EXPECT_TRUE(Visible(id)) << id;
    for (int id : std::initializer_list<int>{CDlgUserCenter::kCode, CDlgUserCenter::kNewImage, CDlgUserCenter::kSettleList,
                   CDlgUserCenter::kRefresh, CDlgUserCenter::kSettleAll, CDlgUserCenter::kSetQuestion,
                   CDlgUserCenter::kCurrentPassword, CDlgUserCenter::kAnswer})
        EXPECT_FALSE(Visible(id)) << id;
    EXPECT_EQ(dialog.GetDlgItemText(IDOK), "确  定");
    EXPECT_EQ(dialog.GetDlgItem(IDOK)->pos(), QPoint(156, 340));
    EXPECT_EQ(dialog.GetDlgItem(IDCANCEL)->pos(), QPoint(251, 340));
    dialog.ShowWindow(Kavrel::SW_SHOW);
    DialogEnvironment::Shot(dialog, "usercenter-nickname");

    Choose(CDlgUserCenter::kPageBinding);
    EXPECT_TRUE(Visible(CDlgUserCenter::kCode));
    EXPECT_TRUE(Visible(CDlgUserCenter::kNewImage));
    EXPECT_FALSE(Visible(IDCANCEL));
    EXPECT_FALSE(Visible(CDlgUserCenter::kPicture));
    EXPECT_EQ(dialog.GetDlgItem(IDOK)->pos(), QPoint(206, 325));

    Choose(CDlgUserCenter::kPagePassword);
    const int c = dialog.GetDlgItem(CDlgUserCenter::kNewPassword)->width();
    EXPECT_EQ(dialog.GetDlgItemText(IDOK), "修改密码");
    EXPECT_EQ(dialog.GetDlgItem(IDOK)->pos(), QPoint(c + 130, 160));
    EXPECT_EQ(dialog.GetDlgItem(CDlgUserCenter::kSetQuestion)->pos(), QPoint(c + 130, 310));
    for (int id = CDlgUserCenter::kCurrentPassword; id <= CDlgUserCenter::kSetQuestion; ++id)
        EXPECT_TRUE(Visible(id)) << id;
    EXPECT_FALSE(Visible(CDlgUserCenter::kNickName));
    DialogEnvironment::Shot(dialog, "usercenter-password");
}

TEST_F(UserCenterDialogTest, NicknameAndBindingChecks)
{
    Attach();
    Type(CDlgUserCenter::kNickName, "");
    dialog.SendCommand(IDOK);
    EXPECT_EQ(Shown(), std::vector<std::string>{"10|昵称不能为空，请重新输入。"});
    Type(CDlgUserCenter::kNickName, "我是傻逼abc");
    dialog.SendCommand(IDOK);
    EXPECT_EQ(Shown(), std::vector<std::string>{"10|你输入的昵称中包含非法字符[傻逼]，请重新输入呢称！"});
    EXPECT_EQ(dialog.GetDlgItemText(CDlgUserCenter::kNickName), "我是傻逼abc");  // the typed text stays
    Type(CDlgUserCenter::kNickName, "新名字");
    dialog.SendCommand(IDOK);
    EXPECT_TRUE(Shown().empty());
    EXPECT_TRUE(env.connection.TakeSent().empty());

    Choose(CDlgUserCenter::kPageBinding);
    Type(CDlgUserCenter::kCode, "1234");
    dialog.SendCommand(IDOK);
    EXPECT_EQ(Shown(), std::vector<std::string>{"10|验证码位数不对，请重新输入。"});
    Type(CDlgUserCenter::kCode, "12345");
    dialog.SendCommand(IDOK);
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(dialog.GetDlgItemText(CDlgUserCenter::kCode), "");
    EXPECT_TRUE(env.connection.TakeSent().empty());
}

TEST_F(UserCenterDialogTest, PasswordChecksRequestAndResult)
{
    Attach();
    Choose(CDlgUserCenter::kPagePassword);
    const struct {
        const char* fields[3];
        const char* shown;
    } refused[] = {
        {{"", "abcdef", "abcdef"}, "10|请输入你当前的登入密码！"},
        {{"12345", "abcdef", "abcdef"}, "10|密码错误，请输入正确的当前密码！"},
        {{"123456", "abcde", "abcde"}, "10|请输入至少6位的新密码！"},
        {{"123456", "abcdef", "abcde"}, "10|新密码与确认密码不一致，请重新输入新密码！"},
        {{"123456", "abcdef", "abcdeg"}, "10|新密码与确认密码不一致，请重新输入新密码！"},
    };
    const int ids[] = {CDlgUserCenter::kCurrentPassword, CDlgUserCenter::kNewPassword, CDlgUserCenter::kConfirmPassword};
    for (const auto& c : refused) {
        for (int i = 0; i < 3; ++i)
            Type(ids[i], c.fields[i]);
        dialog.SendCommand(IDOK);
        EXPECT_EQ(Shown(), std::vector<std::string>{c.shown}) << c.shown;
    }
    // The mismatch empties both new passwords and keeps the current one.
    EXPECT_EQ(dialog.GetDlgItemText(CDlgUserCenter::kNewPassword), "");
    EXPECT_EQ(dialog.GetDlgItemText(CDlgUserCenter::kConfirmPassword), "");
    EXPECT_EQ(dialog.GetDlgItemText(CDlgUserCenter::kCurrentPassword), "123456");
    EXPECT_TRUE(env.connection.TakeSent().empty());

    // A new password of 6 characters with its confirmation goes out.
    Type(CDlgUserCenter::kNewPassword, "abcdef");
    Type(CDlgUserCenter::kConfirmPassword, "abcdef");
    dialog.SendCommand(IDOK);
    EXPECT_TRUE(Shown().empty());
    for (int id : ids)
        EXPECT_EQ(dialog.GetDlgItemText(id), "");
    EXPECT_FALSE(Enabled(IDOK));
    auto sent = env.connection.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].main, 25);
    EXPECT_EQ(sent[0].sub, 14);
    EXPECT_EQ(sent[0].data, Bytes(CRecordWriter().U32(kUserID).Text(Digest("123456"), 42).Text(Digest("abcdef"), 42)));

    // A failure keeps the digest the lobby logs on with, and answers the one change sent: a
    // second answer keeps and tells nothing.
    // The refusal puts the cursor into the current password (emptied when the change went)
    // for the right one.
    dialog.ShowWindow(Kavrel::SW_SHOW);
    dialog.GetDlgItem(CDlgUserCenter::kNewPassword)->setFocus();
    std::snprintf(GetSelfUserRecord().szPassword, sizeof GetSelfUserRecord().szPassword, "%s", Digest("123456").c_str());
    EXPECT_FALSE(env.connection.Deliver(25, 15, std::vector<std::uint8_t>(5)));
    ASSERT_TRUE(env.connection.Deliver(25, 15, CRecordWriter().U32(1).Data()));
    EXPECT_TRUE(Enabled(IDOK));
    EXPECT_EQ(Shown(), std::vector<std::string>{"10|密码修改失败，请确认旧密码是否正确！"});
    EXPECT_EQ(dialog.focusWidget(), dialog.GetDlgItem(CDlgUserCenter::kCurrentPassword));
    EXPECT_EQ(GetSelfUserRecord().szPassword, Digest("123456"));
    ASSERT_TRUE(env.connection.Deliver(25, 15, CRecordWriter().U32(0).Data()));
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(GetSelfUserRecord().szPassword, Digest("123456"));
    EXPECT_TRUE(env.remembered.empty()) << "a refused change is not remembered";

    // Asked again and taken: the new digest replaces it.
    Type(CDlgUserCenter::kCurrentPassword, "123456");
    Type(CDlgUserCenter::kNewPassword, "abcdef");
    Type(CDlgUserCenter::kConfirmPassword, "abcdef");
    dialog.SendCommand(IDOK);
    EXPECT_EQ(env.connection.TakeSent().size(), 1u);
    ASSERT_TRUE(env.connection.Deliver(25, 15, CRecordWriter().U32(0).Data()));
    EXPECT_TRUE(Enabled(IDOK));
    EXPECT_EQ(Shown(), std::vector<std::string>{"10|密码修改成功！"});
    EXPECT_EQ(GetSelfUserRecord().szPassword, Digest("abcdef"));
    // The password the user centre changed is the one "记住密码" keeps, as the scripts' is.
    EXPECT_EQ(env.remembered, std::vector<std::string>{std::to_string(kUserID) + "|abcdef"});
}

TEST_F(UserCenterDialogTest, QuestionChecksRequestAndResult)
{
    Attach();
    Choose(CDlgUserCenter::kPagePassword);
    const struct {
        const char* fields[3];
        const char* shown;
    } refused[] = {
        {{"", "q", "a"}, "10|请输入你当前的登入密码！"},
        {{"12345", "q", "a"}, "10|密码错误，请输入正确的登入密码！"},
        {{"123456", "", "a"}, "10|请输入你的密码保护问题！"},
        {{"123456", "q", ""}, "10|请输入你的密码保护问题答案！"},
    };
    const int ids[] = {CDlgUserCenter::kLogonPassword, CDlgUserCenter::kQuestion, CDlgUserCenter::kAnswer};
    for (const auto& c : refused) {
        for (int i = 0; i < 3; ++i)
            Type(ids[i], c.fields[i]);
        dialog.SendCommand(CDlgUserCenter::kSetQuestion);
        EXPECT_EQ(Shown(), std::vector<std::string>{c.shown}) << c.shown;
    }
    const std::string longAnswer(60, 'z');
    Type(CDlgUserCenter::kLogonPassword, "123456");
    Type(CDlgUserCenter::kQuestion, "我的小学？");
    Type(CDlgUserCenter::kAnswer, longAnswer.c_str());
    dialog.SendCommand(CDlgUserCenter::kSetQuestion);
    EXPECT_FALSE(Enabled(CDlgUserCenter::kSetQuestion));
    auto sent = env.connection.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].sub, 16);
    ASSERT_EQ(sent[0].data.size(), 132u);
    EXPECT_EQ(sent[0].data, Bytes(CRecordWriter()
                                      .U32(kUserID)
                                      .Text(Digest("123456"), 42)
                                      .Text("我的小学？", 42)
                                      .Text(std::string(41, 'z'), 42)
                                      .Zeros(2)));
    for (int id : ids)
        EXPECT_EQ(dialog.GetDlgItemText(id), "");

    // Refused: nothing is kept, and a second answer to the one change sent tells nothing.
    ASSERT_TRUE(env.connection.Deliver(25, 17, CRecordWriter().U32(3).Data()));
    EXPECT_TRUE(Enabled(CDlgUserCenter::kSetQuestion));
    EXPECT_EQ(Shown(), std::vector<std::string>{"10|您的密码保护资料修改失败，请稍后再生重试！"});
    ASSERT_TRUE(env.connection.Deliver(25, 17, CRecordWriter().U32(0).Data()));
    EXPECT_TRUE(Shown().empty());
    EXPECT_STREQ(GetSelfUserRecord().szProtectQuestion, "");

    // Asked again and taken: the question and answer are the user's now.
    Type(CDlgUserCenter::kLogonPassword, "123456");
    Type(CDlgUserCenter::kQuestion, "我的小学？");
    Type(CDlgUserCenter::kAnswer, "春晓小学");
    dialog.SendCommand(CDlgUserCenter::kSetQuestion);
    EXPECT_EQ(env.connection.TakeSent().size(), 1u);
    ASSERT_TRUE(env.connection.Deliver(25, 17, CRecordWriter().U32(0).Data()));
    EXPECT_EQ(Shown(), std::vector<std::string>{"10|您的密码保护资料修改成功！"});
    EXPECT_STREQ(GetSelfUserRecord().szProtectQuestion, "我的小学？");
    EXPECT_STREQ(GetSelfUserRecord().szProtectAnswer, "春晓小学");
    EXPECT_FALSE(env.connection.Deliver(25, 17, {}));
}

// The user centre closed while its change waits, and opened again: the buttons that ask
// are off only while a change of their kind that it asked for waits, on every page, and
// the answer is told once, whether the centre is open or closed when it comes.
TEST_F(UserCenterDialogTest, ClosedWhileAChangeWaitsAndOpenedAgain)
{
    const auto open = [&] {
        Attach();
        dialog.ShowWindow(Kavrel::SW_SHOW);
    };
    const auto close = [&] { dialog.SendCommand(CDlgUserCenter::kClose); };
    const auto askPassword = [&] {
        Choose(CDlgUserCenter::kPagePassword);
        Type(CDlgUserCenter::kCurrentPassword, "123456");
        Type(CDlgUserCenter::kNewPassword, "abcdef");
        Type(CDlgUserCenter::kConfirmPassword, "abcdef");
        dialog.SendCommand(IDOK);
        ASSERT_EQ(env.connection.TakeSent().size(), 1u);
    };
    const auto askQuestion = [&] {
        Choose(CDlgUserCenter::kPagePassword);
        Type(CDlgUserCenter::kLogonPassword, "123456");
        Type(CDlgUserCenter::kQuestion, "我的小学？");
        Type(CDlgUserCenter::kAnswer, "春晓小学");
        dialog.SendCommand(CDlgUserCenter::kSetQuestion);
        ASSERT_EQ(env.connection.TakeSent().size(), 1u);
    };
    // Whether "修改密码", "设置密保" and the nickname page's "确定" can be pressed.
    const auto buttons = [&] {
        Choose(CDlgUserCenter::kPagePassword);
        const bool password = Enabled(IDOK), question = Enabled(CDlgUserCenter::kSetQuestion);
        Choose(CDlgUserCenter::kPageNickName);
        return std::vector<bool>{password, question, Enabled(IDOK)};
    };
    const std::vector<bool> allOn = {true, true, true};

    // The answer comes while the centre is closed.
    open();
    askPassword();
    EXPECT_EQ(buttons(), (std::vector<bool>{false, true, true}));
    close();
    ASSERT_TRUE(env.connection.Deliver(25, 15, CRecordWriter().U32(0).Data()));
    EXPECT_EQ(Shown(), std::vector<std::string>{"10|密码修改成功！"});
    open();
    EXPECT_EQ(buttons(), allOn);

    // The centre is opened again while it waits: off until the answer, and only that button.
    askQuestion();
    close();
    open();
    EXPECT_EQ(buttons(), (std::vector<bool>{true, false, true}));
    Choose(CDlgUserCenter::kPagePassword);
    DialogEnvironment::Shot(dialog, "usercenter-reopened-waiting");
    ASSERT_TRUE(env.connection.Deliver(25, 17, CRecordWriter().U32(0).Data()));
    EXPECT_EQ(Shown(), std::vector<std::string>{"10|您的密码保护资料修改成功！"});
    EXPECT_EQ(buttons(), allOn);

    // No answer comes: the lobby connection ends while the centre is closed, and nothing
    // waits any more.
    askPassword();
    askQuestion();
    close();
    env.connection.Close();
    open();
    EXPECT_EQ(buttons(), allOn);
    EXPECT_TRUE(Shown().empty());
    // Asked again, it is answered as the first time.
    env.connection.Connect();
    askPassword();
    EXPECT_EQ(buttons(), (std::vector<bool>{false, true, true}));
    ASSERT_TRUE(env.connection.Deliver(25, 15, CRecordWriter().U32(1).Data()));
    EXPECT_EQ(Shown(), std::vector<std::string>{"10|密码修改失败，请确认旧密码是否正确！"});
    EXPECT_EQ(buttons(), allOn);
    Choose(CDlgUserCenter::kPagePassword);
    DialogEnvironment::Shot(dialog, "usercenter-reopened");
}

TEST_F(UserCenterDialogTest, TheBindingImageComesInChunksAndRepliesAreCheckedBySize)
{
    Attach();
    Choose(CDlgUserCenter::kPageBinding);
    dialog.SendCommand(CDlgUserCenter::kNewImage);
    EXPECT_FALSE(Enabled(CDlgUserCenter::kNewImage));
    auto sent = env.connection.TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].sub, 1);
    EXPECT_EQ(sent[0].data, Bytes(CRecordWriter().U32(kGameID).U32(0)));
    EXPECT_FALSE(env.connection.Deliver(25, 2, std::vector<std::uint8_t>(4099)));
    for (const auto& chunk : SimServer::ChunkVerifyImage(SimServer::MakeVerifyImage("7310", 5)))
        ASSERT_TRUE(env.connection.Deliver(25, 2, chunk));
    ASSERT_TRUE(env.connection.Deliver(25, 3));
    EXPECT_FALSE(dialog.VerifyImage().IsNull());
    EXPECT_TRUE(Enabled(CDlgUserCenter::kNewImage));
    dialog.ShowWindow(Kavrel::SW_SHOW);
    Type(CDlgUserCenter::kCode, "7310");
    DialogEnvironment::Shot(dialog, "usercenter-binding");

    const struct {
        std::uint16_t sub;
        std::size_t size;
        bool taken;
    } replies[] = {
        {5, 7, false}, {5, 8, true},  {7, 0, true},  {9, 7, false}, {9, 8, true},  {9, 9, false}, {4, 0, false},
        {6, 0, false}, {8, 0, false}, {10, 0, false}, {11, 0, false}, {14, 0, false}, {16, 0, false}, {1, 0, false},
        {18, 0, false}, {12, 64, true}, {13, 16, true},
    };
    for (const auto& r : replies)
        EXPECT_EQ(env.connection.Deliver(25, r.sub, std::vector<std::uint8_t>(r.size)), r.taken) << r.sub;
    EXPECT_FALSE(dialog.OnSocketRead(CMD_Command{24, 2}, nullptr, 0, nullptr));
    Shown();

    // The connection ends while answers are awaited: the buttons work again.
    dialog.SendCommand(CDlgUserCenter::kNewImage);
    EXPECT_FALSE(Enabled(CDlgUserCenter::kNewImage));
    env.connection.Close();
    EXPECT_TRUE(Enabled(CDlgUserCenter::kNewImage));
}

TEST_F(UserCenterDialogTest, ThePictureButtonOpensTheAvatarDialogWithTheConnection)
{
    Attach();
    EXPECT_FALSE(dialog.SelectFaceDialog().isVisible());
    dialog.ShowWindow(Kavrel::SW_SHOW);
    dialog.SendCommand(CDlgUserCenter::kPicture);
    EXPECT_TRUE(dialog.SelectFaceDialog().IsWindow());
    EXPECT_TRUE(dialog.SelectFaceDialog().isVisible());
    dialog.SelectFaceDialog().Hide();
    EXPECT_FALSE(dialog.SelectFaceDialog().isVisible());
    dialog.SendCommand(CDlgUserCenter::kPicture);  // made once, shown again
    EXPECT_TRUE(dialog.SelectFaceDialog().isVisible());
}

}  // namespace
