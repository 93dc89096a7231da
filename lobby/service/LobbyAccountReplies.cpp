// Mains 27 (lobby log-on notice), 24 (sign-in and log-on awards) and 25 (user service:
// binding, passwords, profile, face, signature) of the lobby server.
#include "lobby/service/LobbyService.h"

#include "foundation/DataTables.h"
#include "foundation/WireRecord.h"
#include "lobby/LobbyMessages.h"
#include "lobby/service/LobbyServiceInternal.h"
#include "lobby/MainFrameLink.h"
#include "lobby/SelfUserRecord.h"
#include "platform/kavrel/MessageBox.h"
#include "platform/skarn/Logger.h"
#include "platform/win32/MessageQueue.h"

#include <string>
#include <iterator>

namespace {

// How long the notice of a log-on elsewhere stays up unanswered before the lobby closes.
constexpr unsigned kDuplicateLogonNoticeSeconds = 30;

// A kept text into a field of the user record: bounded, zero-filled, NUL-ended.
template <std::size_t N>
void CopyKept(char (&field)[N], const std::string& text)
{
    CopyWireText(field, text.c_str(), text.size());
}

template <std::size_t N, std::size_t M>
void CopyKept(char (&field)[N], const char (&text)[M])
{
    CopyWireText(field, text, M);
}

// The error id at +4 of a user-service result; true (and the scripts told) when it is not 0.
bool ServerError(const std::uint8_t* data, std::uint16_t size)
{
    CRecordReader in(data, size);
    in.Skip(4);
    const std::uint32_t errorId = in.U32();
    if (errorId != 0)
        FireLobbyEvent("SHOW_ERROR_ID_MESSAGE", errorId);
    return errorId != 0;
}

}  // namespace

// ---- main 27

bool CLobbyService::OnLogonNoticeMessage(CMD_Command command, void* data, std::uint16_t size, IClientSocket*)
{
    static constexpr ReplyRule kRules[] = {
        {100, AtLeast(8), &CLobbyService::OnLobbyLogonAccepted},
        {101, AtLeast(4), &CLobbyService::OnLobbyLogonRefused},
        {104, AtLeast(2), &CLobbyService::OnVersionCheck},
        {105, MultipleOf(TopWinnerRecord::kWireSize), &CLobbyService::OnTopWinners},
        {110, AnySize(), &CLobbyService::OnDuplicateLogon},
    };
    return Dispatch(kRules, std::size(kRules), command, data, size);
}

bool CLobbyService::OnLobbyLogonAccepted(const std::uint8_t* data, std::uint16_t size)
{
    CRecordReader in(data, size);
    in.Skip(4);
    m_cbNoticeFlag = 1;
    m_bLogonRefusalTold = false;
    m_dwLogonNoticeValue = in.U32();
    if (IMainFrameLink* frame = Frame())
        frame->SetLobbyLogonRetry(false);
    RequestBagItems();
    return true;
}

bool CLobbyService::OnLobbyLogonRefused(const std::uint8_t* data, std::uint16_t size)
{
    CRecordReader in(data, size);
    IMainFrameLink* frame = Frame();
    if (in.U32() != 0) {
        if (frame != nullptr)
            frame->SetLobbyLogonRetry(true);
        return true;
    }
    // Refused for good: the server does not know the account (a restarted server keeps no
    // guests) or its password. Trying every 3 s would change nothing: the user is told why,
    // once, and the lobby stops reconnecting by itself until the next log-on.
    if (frame != nullptr)
        frame->StopLobbyReconnect();
    if (!m_bLogonRefusalTold) {
        m_bLogonRefusalTold = true;
        ShowErrorString("大厅服务器拒绝了您的帐号：服务器上已没有这个帐号或密码已更改（服务器重新启动后不再保留游客帐号）。"
                        "请注销后重新登录。",
                        false, 0);
    }
    return true;
}

bool CLobbyService::OnVersionCheck(const std::uint8_t* data, std::uint16_t size)
{
    CRecordReader in(data, size);
    in.Skip(1);
    if (in.U8() != 0)
        return true;
    // The lobby connection ends for this sign-in: nothing connects it again until the next
    // log-on. Nothing asked on it waits for an answer any more; the close is reported, so
    // the dialogs and the scripts hear of it as of any other. The sign-in ends with it.
    ForgetPendingChanges();
    if (IMainFrameLink* frame = Frame())
        frame->TakeLobbyOffLine(LobbyOffLine::VersionRefused);
    if (m_pSocket != nullptr)
        m_pSocket->CloseSocket(true);
    EndSignIn("this version of the lobby is refused");
    // As at the log-on server's refusal: the user, back at the log-on card, installs the
    // new lobby.
    ShowLobbyOutOfDate();
    return true;
}

bool CLobbyService::OnTopWinners(const std::uint8_t* data, std::uint16_t size)
{
    const std::size_t count = size / TopWinnerRecord::kWireSize;
    std::vector<TopWinnerRecord> winners(count);
    CRecordReader in(data, size);
    for (TopWinnerRecord& winner : winners)
        ReadRecord(in, winner);
    // Each winner is announced three times, the whole list each time.
    for (int pass = 0; pass < 3; ++pass) {
        for (const TopWinnerRecord& winner : winners)
            FireLobbyEvent("TOP_WIN_SCORE", winner.szWinner, FormatLocalTime(winner.tTime, "%Y-%m-%d日").c_str(),
                           winner.nFirstFigure, winner.nSecondFigure);
    }
    return true;
}

bool CLobbyService::OnDuplicateLogon(const std::uint8_t*, std::uint16_t)
{
    // Pushed out: this sign-in's lobby connection ends and stays off line (a reconnect would
    // log on again and push the other place out in turn), and the sign-in ends.
    if (IMainFrameLink* frame = Frame())
        frame->TakeLobbyOffLine(LobbyOffLine::LoggedOnElsewhere);
    EndSignIn("the account logged on elsewhere");
    // One notice, to the one pushed out: what happened, and that the lobby closes once the
    // user has read it, when it is answered or when its count-down ends. Asked once,
    // however many of these come. The close is the ended sign-in's: a user who has logged
    // on again at the log-on card meanwhile keeps the lobby.
    const char* told = GetSysMessageText(12);
    std::string text = told != nullptr && told[0] != '\0' ? told : "您的帐号在其他地方登录，您已被迫下线。";
    text += "\n本次登录不再连接大厅服务器，游戏大厅将在倒计时结束后关闭。";
    Kavrel::tagMesssageBox box;
    CopyKept(box.szText, text);
    CopyKept(box.szTitle, "重复登入提示");
    box.uStyle = Kavrel::MB_ICONWARNING;
    box.bAutoClose = true;
    box.uSeconds = kDuplicateLogonNoticeSeconds;
    m_uPushedOutNotice = Kavrel::AskMessageBox(box, [](int) {
        if (GetSelfUserRecord().IsLoggedOn()) {
            Skarn::Logger::Instance().LogMsg("Lobby service: the notice of the log-on elsewhere closed; "
                                             "the lobby stays for the user who logged on since");
            return;
        }
        // The frame may be gone once the notice closes: look it up again.
        IMainFrameLink* closing = GetMainFrameLink();
        if (closing != nullptr && closing->GetMainWindow() != nullptr)
            PostMessage(closing->GetMainWindow(), WM_CLOSE, 0, 0);
    }, nullptr, "duplicate-logon");
    return true;
}

// ---- main 24

bool CLobbyService::OnSignInMessage(CMD_Command command, void* data, std::uint16_t size, IClientSocket*)
{
    static constexpr ReplyRule kRules[] = {
        {4, Exactly(8), &CLobbyService::OnLogonGoldResult},
        {7, Exactly(8), &CLobbyService::OnSignInAward},
        {9, Exactly(4), &CLobbyService::OnSignInState},
    };
    return Dispatch(kRules, std::size(kRules), command, data, size);
}

bool CLobbyService::OnLogonGoldResult(const std::uint8_t* data, std::uint16_t size)
{
    CRecordReader in(data, size);
    const std::uint32_t errorId = in.U32();
    if (errorId != 0) {
        FireLobbyEvent("SHOW_ERROR_ID_MESSAGE", errorId);
        return true;
    }
    const SelfUserRecord& user = User();
    ShowLobbyText(FormatText("领取晶豆成功，您当前晶豆总数为：%lld", static_cast<long long>(user.lGold + user.lBankGold))
                      .c_str());
    return true;
}

bool CLobbyService::OnSignInAward(const std::uint8_t* data, std::uint16_t size)
{
    CRecordReader in(data, size);
    const std::uint32_t amount = in.U32();
    const std::uint8_t day = in.U8();
    ShowLobbyText(FormatText("领取成功，获得%d晶豆！", static_cast<int>(amount)).c_str());
    FireLobbyEvent("USER_SIGNIN_GET_AWARD", day);
    return true;
}

bool CLobbyService::OnSignInState(const std::uint8_t* data, std::uint16_t size)
{
    CRecordReader in(data, size);
    m_dwSignInState = in.U32();
    for (int day = 1; day <= 7; ++day) {
        if ((m_dwSignInState & (1u << day)) != 0)
            FireLobbyEvent("USER_SIGNIN_GET_AWARD", day);
    }
    return true;
}

// ---- main 25

bool CLobbyService::OnUserServiceMessage(CMD_Command command, void* data, std::uint16_t size, IClientSocket*)
{
    static constexpr ReplyRule kRules[] = {
        {2, AtLeast(4100), &CLobbyService::OnServiceDataChunk},
        {5, AtLeast(8), &CLobbyService::OnBindingState},
        {7, AtLeast(8), &CLobbyService::OnProfileSaved},
        {9, Exactly(8), &CLobbyService::OnFaceUploaded},
        {12, MultipleOf(64), &CLobbyService::OnAcceptedWithoutEffect},
        {13, Exactly(16), &CLobbyService::OnSettlementNotice},
        {15, Exactly(4), &CLobbyService::OnLogonPasswordChanged},
        {17, Exactly(4), &CLobbyService::OnProtectInfoChanged},
        {23, Exactly(32), &CLobbyService::OnNickNameChanged},
        {26, Exactly(8), &CLobbyService::OnFaceChanged},
        {28, Exactly(8), &CLobbyService::OnUnderWriteChanged},
    };
    return Dispatch(kRules, std::size(kRules), command, data, size);
}

bool CLobbyService::OnServiceDataChunk(const std::uint8_t* data, std::uint16_t size)
{
    CRecordReader in(data, size);
    const std::uint32_t length = in.U32();
    // A chunk longer than what follows it, or one that would pass the work area, is refused.
    if (length > in.Remaining() || length > kWorkAreaSize - m_dwWorkOffset)
        return false;
    if (length != 0) {
        const std::uint8_t* bytes = in.Bytes(length);
        std::copy(bytes, bytes + length, m_WorkArea.begin() + m_dwWorkOffset);
        m_dwWorkOffset += length;
    }
    return true;
}

bool CLobbyService::OnBindingState(const std::uint8_t* data, std::uint16_t size)
{
    CRecordReader in(data, size);
    in.Skip(4);
    const std::uint32_t state = in.U32();
    const bool bound = (state & 0x10) != 0;
    SelfUserRecord& user = User();
    const struct {
        std::uint32_t maskBit;
        std::uint16_t rightsBit;
    } changes[] = {
        {0x1, SelfUserRecord::kStatusMachineBound},
        {0x2, SelfUserRecord::kStatusBind40},
        {0x4, SelfUserRecord::kStatusBind8},
    };
    for (const auto& change : changes) {
        if ((state & change.maskBit) == 0)
            continue;
        if (bound)
            user.wStatus |= change.rightsBit;
        else
            user.wStatus &= static_cast<std::uint16_t>(~change.rightsBit);
    }
    FireLobbyEvent("BINDMAC_STATE_CHANGE", (user.wStatus & SelfUserRecord::kStatusMachineBound) != 0,
                   (user.wStatus & SelfUserRecord::kStatusBind8) != 0,
                   (user.wStatus & SelfUserRecord::kStatusBind100) != 0, false);
    return true;
}

bool CLobbyService::OnProfileSaved(const std::uint8_t* data, std::uint16_t size)
{
    if (ServerError(data, size))
        return true;
    CRecordReader in(data, size);
    const std::uint32_t award = in.U32();
    SelfUserRecord& user = User();
    if (m_Profile.cbFlag == 1)
        user.wStatus |= SelfUserRecord::kStatusHideInfo;
    else
        user.wStatus &= static_cast<std::uint16_t>(~SelfUserRecord::kStatusHideInfo);
    CopyKept(user.szNickName, m_Profile.szNickName);
    CopyKept(user.szText301, m_Profile.szText301);
    CopyKept(user.szText9, m_Profile.szText9);
    CopyKept(user.szText15, m_Profile.szText15);
    CopyKept(user.szText16, m_Profile.szText16);
    CopyKept(user.szText17, m_Profile.szText17);
    CopyKept(user.szText18, m_Profile.szText18);
    CopyKept(user.szText20, m_Profile.szText20);
    CopyKept(user.szText19, m_Profile.szText19);
    CopyKept(user.szText21, m_Profile.szText21);
    CopyKept(user.szText22, m_Profile.szText22);
    UpdateUserInfo();
    if (award != 0)
        ShowLobbyText(FormatText("您信息的已经保存，获得晶豆奖励: %d！", static_cast<int>(award)).c_str());
    else
        ShowLobbyText("您修改信息的已经保存！");
    return true;
}

bool CLobbyService::OnFaceUploaded(const std::uint8_t* data, std::uint16_t size)
{
    CRecordReader in(data, size);
    in.Skip(4);
    ShowLobbyText(in.U32() != 0 ? "头像文件上传错误，请你尝试重新上传或取消!" : "头像文件上传完成，管理员将在24小时内审核!");
    return true;
}

bool CLobbyService::OnSettlementNotice(const std::uint8_t* data, std::uint16_t size)
{
    CRecordReader in(data, size);
    const std::uint32_t amount = in.U32();
    ShowLobbyText(FormatText("你本次结算获得了%d晶豆，重新登入游戏即可使用！", static_cast<int>(amount)).c_str());
    return true;
}

bool CLobbyService::OnLogonPasswordChanged(const std::uint8_t* data, std::uint16_t size)
{
    std::optional<CAccountChanges::Change> change = TakeAnswered(AccountChange::LogonPassword, "25/15");
    if (!change)
        return true;
    CRecordReader in(data, size);
    const bool accepted = in.U32() == 0;
    // The new digest is the one the lobby logs on with from now on, and the password the
    // log-on card offers when the account has "记住密码".
    if (accepted) {
        CopyKept(User().szPassword, change->digest);
        RememberPassword(change->userId, change->logonPassword);
    }
    TellAnswer(*change, accepted, "密码修改成功！", "密码修改失败，请确认旧密码是否正确！");
    return true;
}

bool CLobbyService::OnProtectInfoChanged(const std::uint8_t* data, std::uint16_t size)
{
    std::optional<CAccountChanges::Change> change = TakeAnswered(AccountChange::Protection, "25/17");
    if (!change)
        return true;
    CRecordReader in(data, size);
    const bool accepted = in.U32() == 0;
    if (accepted) {
        SelfUserRecord& user = User();
        CopyKept(user.szProtectQuestion, change->first);
        CopyKept(user.szProtectAnswer, change->second);
    }
    TellAnswer(*change, accepted, "您的密码保护资料修改成功！", "您的密码保护资料修改失败，请稍后再生重试！");
    return true;
}

bool CLobbyService::OnNickNameChanged(const std::uint8_t* data, std::uint16_t size)
{
    // The profile text that the profile record's second text fills, not the signature.
    CRecordReader in(data, size);
    in.Text(User().szText301, 32);
    ShowLobbyText("修改成功！");
    return true;
}

bool CLobbyService::OnFaceChanged(const std::uint8_t* data, std::uint16_t size)
{
    if (ServerError(data, size))
        return true;
    User().wFaceID = m_wPendingFaceId;
    FireLobbyEvent("USER_FACE_ID_CHANGE", m_wPendingFaceId);
    ShowLobbyText("头像保存成功！");
    return true;
}

bool CLobbyService::OnUnderWriteChanged(const std::uint8_t* data, std::uint16_t size)
{
    if (ServerError(data, size))
        return true;
    CopyKept(User().szUnderWrite, m_strUnderWrite);
    ShowLobbyText("保存成功!");
    return true;
}
