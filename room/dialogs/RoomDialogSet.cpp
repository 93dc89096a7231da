// The program's dialogs of one room: made on first use, kept until the room closes.
#include "room/dialogs/RoomDialogs.h"

#include <memory>
#include <vector>

#include "foundation/GameOption.h"
#include "lobby/MainFrameLink.h"
#include "platform/skarn/Logger.h"
#include "platform/win32/widgets/HotKeys.h"
#include "room/dialogs/AdminDialogs.h"
#include "room/dialogs/DlgFindUser.h"
#include "room/dialogs/DlgOptions.h"
#include "room/dialogs/DlgWhisper.h"
#include "room/dialogs/RoomDialog.h"
#include "room/dialogs/SeatDialogs.h"
#include "room/users/UserManager.h"

namespace {

// The main window's hot key that hides the lobby.
constexpr int kBossHotKeyId = 256;

bool RegisterBossKey(std::uint16_t code)
{
    IMainFrameLink* frame = GetMainFrameLink();
    HWND window = frame != nullptr ? frame->GetMainWindow() : nullptr;
    UnregisterHotKey(window, kBossHotKeyId);
    UINT modifiers = 0, key = 0;
    HotKeyCodeToChord(code, modifiers, key);
    const bool registered = key != 0 && RegisterHotKey(window, kBossHotKeyId, modifiers, key) == TRUE;
    if (!registered)
        Skarn::Logger::Instance().LogFormat("*** Boss key 0x%04X not registered *****", code);
    return registered;
}

// Makes a dialog's window when it has none, then shows it in front.
template <typename Dialog>
Dialog& Open(std::unique_ptr<Dialog>& dialog, IRoomDialogHost& host)
{
    if (dialog == nullptr)
        dialog = std::make_unique<Dialog>(host);
    if (!dialog->IsWindow())
        dialog->Create();
    return *dialog;
}

class CRoomDialogs final : public IRoomDialogs {
public:
    static constexpr std::size_t kMaxWhispers = 10;

    explicit CRoomDialogs(IRoomDialogHost& host) : m_host(host) {}
    ~CRoomDialogs() override { CloseAll(); }

    void ShowOptions(CGameOption* rules, std::function<void()> onOk) override
    {
        m_options = std::make_unique<CDlgOptions>(rules, GetGlobalOption(), m_host.RoomName(), &RegisterBossKey);
        m_options->onOk = std::move(onOk);
        m_options->setWindowModality(Qt::ApplicationModal);
        m_options->Create();
        m_options->ShowAndRaise();
    }

    void ShowSpeakerMenu() override { Skarn::Logger::Instance().LogFormat("Room: the speaker menu is not built"); }

    void ShowFindSeat() override { Open(m_findSeat, m_host).ShowAndRaise(); }

    void OpenPrivateChat(std::uint32_t userId) override
    {
        if (GetWhisperDialog(userId) == nullptr)
            ShowNotice("短信息窗口太多了，请关闭部分短信息窗口再试！");
    }

    void ShowUserRight(std::uint32_t userId) override
    {
        IUserItem* user = m_host.RoomUsers().SearchUserByUserID(userId);
        if (user == nullptr)
            return;
        CDlgUserRight& dialog = Open(m_userRight, m_host);
        dialog.SetMasterRight(OwnMasterRight());
        dialog.SetTargetUser(*user);
        dialog.ShowAndRaise();
    }

    void ShowSystemMessage() override
    {
        if ((OwnMasterRight() & kMasterSystemMessage) != 0)
            Open(m_systemMessage, m_host).ShowAndRaise();
    }

    void ShowSendWarning(std::uint32_t userId) override
    {
        IUserItem* user = m_host.RoomUsers().SearchUserByUserID(userId);
        if (user == nullptr || (OwnMasterRight() & kMasterWarning) == 0)
            return;
        CDlgSendWarning& dialog = Open(m_warning, m_host);
        dialog.SetTargetUser(*user);
        dialog.ShowAndRaise();
    }

    void ShowUserMenu(std::uint32_t userId, int, int) override
    {
        Skarn::Logger::Instance().LogFormat("Room: the user menu of %u is not built", userId);
    }

    void RefreshUserRow(std::uint32_t userId) override
    {
        if (m_findUser == nullptr)
            return;
        if (IUserItem* user = m_host.RoomUsers().SearchUserByUserID(userId))
            m_findUser->OnUserItemUpdate(*user);
    }

    void RemoveUserRow(std::uint32_t userId) override
    {
        if (m_findUser != nullptr)
            m_findUser->OnUserItemDelete(userId);
    }

    void CloseAll() override
    {
        if (m_notice != 0)
            Kavrel::WithdrawMessageBox(m_notice);
        m_notice = 0;
        m_options.reset();
        m_findSeat.reset();
        m_findUser.reset();
        m_password.reset();
        m_userRight.reset();
        m_warning.reset();
        m_systemMessage.reset();
        m_panel.reset();
        m_whispers.clear();
    }

    bool WriteWhisper(std::uint32_t partnerId, const char* senderName, const char* text, std::uint32_t colour,
                      bool self) override
    {
        CDlgWhisper* dialog = GetWhisperDialog(partnerId);
        if (dialog == nullptr)
            return false;
        dialog->WriteChatLog(senderName, text, colour, self);
        return true;
    }

    bool IsPrivateChatOpen(std::uint32_t partnerId) const override
    {
        for (const auto& dialog : m_whispers)
            if (dialog->PartnerId() == partnerId && dialog->IsWindow())
                return true;
        return false;
    }

    void ShowFindUser() override { Open(m_findUser, m_host).ShowAndRaise(); }

    void AskTablePassword(std::function<void(const char* password)> onOk) override
    {
        m_password = std::make_unique<CDlgTablePassword>();
        m_password->onOk = std::move(onOk);
        m_password->setWindowModality(Qt::ApplicationModal);
        m_password->Create();
        m_password->ShowAndRaise();
    }

    void ShowCommandPanel() override
    {
        if (OwnMasterRight() != 0)
            Open(m_panel, m_host).ShowAndRaise();
    }

private:
    std::uint32_t OwnMasterRight()
    {
        const IUserItem* own = m_host.RoomOwnUser();
        return own != nullptr ? own->GetUserData()->dwMasterRight : 0;
    }

    // The private chat with a user: the one bound to the user, else a closed one or a new
    // one (at most ten); null when the user is not in the room or ten chats are open.
    CDlgWhisper* GetWhisperDialog(std::uint32_t partnerId)
    {
        IUserItem* partner = m_host.RoomUsers().SearchUserByUserID(partnerId);
        IUserItem* own = m_host.RoomOwnUser();
        for (const auto& dialog : m_whispers)
            if (dialog->PartnerId() == partnerId) {
                if (!dialog->IsWindow())
                    dialog->Create();
                dialog->ShowAndRaise();
                return dialog.get();
            }
        if (partner == nullptr || own == nullptr || partner == own)
            return nullptr;
        CDlgWhisper* chosen = nullptr;
        for (const auto& dialog : m_whispers)
            if (!dialog->IsWindow()) {
                chosen = dialog.get();
                break;
            }
        if (chosen == nullptr) {
            if (m_whispers.size() >= kMaxWhispers)
                return nullptr;
            m_whispers.push_back(std::make_unique<CDlgWhisper>(m_host));
            chosen = m_whispers.back().get();
        }
        chosen->Create();
        chosen->SetMyUserItem(*own);
        chosen->SetChatUser(*partner, m_host.RoomName());
        CGlobalOption& options = GetGlobalOption();
        if (options.m_bSaveWisper)
            chosen->AttachChatLog(
                std::make_unique<CUserMessageLogFile>(options.GetUserFolder(), partner->GetNickName(), partner->GetGameID()));
        else
            chosen->AttachChatLog(nullptr);
        chosen->ShowAndRaise();
        return chosen;
    }

    void ShowNotice(const char* text)
    {
        m_notice = ShowRoomNotice(text, 10, nullptr, [this] { m_notice = 0; }, "room-dialog-notice");
    }

    IRoomDialogHost& m_host;
    std::unique_ptr<CDlgOptions> m_options;
    std::unique_ptr<CDlgFindSeat> m_findSeat;
    std::unique_ptr<CDlgFindUser> m_findUser;
    std::unique_ptr<CDlgTablePassword> m_password;
    std::unique_ptr<CDlgUserRight> m_userRight;
    std::unique_ptr<CDlgSendWarning> m_warning;
    std::unique_ptr<CDlgSystemMessage> m_systemMessage;
    std::unique_ptr<CAdminCommandPanel> m_panel;
    std::vector<std::unique_ptr<CDlgWhisper>> m_whispers;
    unsigned m_notice = 0;
};

}  // namespace

std::unique_ptr<IRoomDialogs> CreateRoomDialogs(IRoomDialogHost& host) { return std::make_unique<CRoomDialogs>(host); }
