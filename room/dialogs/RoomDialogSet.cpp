// The program's dialogs of one room: made on first use, kept until the room closes.
#include "room/dialogs/RoomDialogs.h"

#include <QCursor>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

#include "foundation/GameOption.h"
#include "lobby/MainFrameLink.h"
#include "platform/kavrel/KavrelText.h"
#include "platform/skarn/Logger.h"
#include "platform/win32/widgets/FrameWidget.h"
#include "platform/win32/widgets/HotKeys.h"
#include "room/dialogs/AdminDialogs.h"
#include "room/dialogs/DlgFindUser.h"
#include "room/dialogs/DlgOptions.h"
#include "room/dialogs/DlgWhisper.h"
#include "room/dialogs/MenuButton.h"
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
    static constexpr int kMaxWhispers = 10;
    static constexpr int kQuickStartId = 1130;  // the button's own command: quick start
    static constexpr int kCascade = 24;  // pixels between chats opened one after another
    static constexpr unsigned kSmallSpeaker = 1340, kLargeSpeaker = 1341;

    CRoomDialogs(IRoomDialogHost& host, QWidget* screen) : m_host(host), m_screen(screen) {}
    ~CRoomDialogs() override { CloseAll(); }

    void ShowOptions(CGameOption* rules, std::function<void()> onOk) override
    {
        m_options = std::make_unique<CDlgOptions>(rules, GetGlobalOption(), m_host.RoomName(), &RegisterBossKey);
        m_options->onOk = std::move(onOk);
        m_options->setWindowModality(Qt::ApplicationModal);
        m_options->Create();
        m_options->ShowAndRaise();
    }

    // The speaker menu: "小喇叭" (1340) and "大喇叭" (1341), below the speaker button (its
    // left edge), wherever the pointer is. Both are greyed: no request for either is known,
    // so the room has nothing to do with them.
    void ShowSpeakerMenu(int left, int top, int right, int bottom) override
    {
        m_speakerMenu = std::make_unique<Kavrel::CSkinMenu>();  // one still open goes
        Kavrel::CSkinMenu& menu = *m_speakerMenu;
        menu.setObjectName("room-speaker-menu");
        StyleRoomMenu(menu);
        menu.AppendMenu(Kavrel::CSkinMenu::MF_GRAYED, kSmallSpeaker, "小喇叭");
        menu.AppendMenu(Kavrel::CSkinMenu::MF_GRAYED, kLargeSpeaker, "大喇叭");
        const bool atCursor = left == kAtCursor || top == kAtCursor || right == kAtCursor || bottom == kAtCursor;
        const QPoint below(left, bottom);
        menu.popup(atCursor ? QCursor::pos() : m_screen != nullptr ? m_screen->mapToGlobal(below) : below);
        if (TracingPlaces()) {
            Skarn::Logger::Instance().LogFormat("UI: speaker menu at %d %d", menu.pos().x(), menu.pos().y());
            TraceMenuPlaces(menu, "SpeakerMenu");
            QObject::connect(&menu, &QMenu::aboutToHide, [] { Skarn::Logger::Instance().LogFormat("UI: speaker menu closed"); });
        }
    }

    // Where a pop-up menu's items are, for the end-to-end tests ("UI: place NAME<id> ...").
    static void TraceMenuPlaces(const Kavrel::CSkinMenu& menu, const char* name)
    {
        for (QAction* action : menu.actions()) {
            const QRect item = menu.actionGeometry(action).translated(menu.pos());
            Skarn::Logger::Instance().LogFormat("UI: place %s%u %d %d %d %d", name, action->data().toUInt(), item.left(),
                                                item.top(), item.right() + 1, item.bottom() + 1);
        }
    }

    void ShowFindSeat() override { Open(m_findSeat, m_host).ShowAndRaise(); }

    void OpenPrivateChat(std::uint32_t userId) override
    {
        if (CDlgWhisper* dialog = GetWhisperDialog(userId))
            dialog->ShowAndRaise();
        else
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

    void ShowUserMenu(std::uint32_t userId, int x, int y) override
    {
        const std::vector<UserMenuItem> items = m_host.UserMenu(userId);
        if (items.empty())
            return;
        m_userMenu = std::make_unique<Kavrel::CSkinMenu>();  // one still open goes
        Kavrel::CSkinMenu& menu = *m_userMenu;
        menu.setObjectName("room-user-menu");
        StyleRoomMenu(menu);
        for (const UserMenuItem& item : items) {
            if (item.separatorBefore && menu.GetMenuItemCount() != 0)
                menu.AppendMenu(Kavrel::CSkinMenu::MF_SEPARATOR);
            menu.AppendMenu(item.enabled ? Kavrel::CSkinMenu::MF_STRING : Kavrel::CSkinMenu::MF_GRAYED, item.id,
                            item.text.c_str());
            if (item.isDefault) {
                QAction* action = menu.actions().back();
                QFont bold = menu.font();
                bold.setBold(true);
                action->setFont(bold);
                menu.setDefaultAction(action);
            }
        }
        RunChoiceLater(menu, [this, userId](unsigned id) { m_host.RunUserMenuCommand(userId, id); });
        menu.popup(x == kAtCursor ? QCursor::pos() : QPoint(x, y));
    }

    // The choice of a pop-up menu runs from the program's loop, after the menu has finished
    // with it; it is dropped when the room's dialogs close first.
    void RunChoiceLater(Kavrel::CSkinMenu& menu, std::function<void(unsigned id)> run)
    {
        if (m_later == nullptr)
            m_later = std::make_unique<QObject>();
        QObject::connect(&menu, &QMenu::triggered, m_later.get(), [this, run = std::move(run)](QAction* action) {
            const unsigned id = action->data().toUInt();
            QMetaObject::invokeMethod(m_later.get(), [run, id] { run(id); }, Qt::QueuedConnection);
        });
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
        m_userMenu.reset();
        m_speakerMenu.reset();
        m_later.reset();
        m_options.reset();
        m_findSeat.reset();
        m_findUser.reset();
        m_password.reset();
        m_userRight.reset();
        m_warning.reset();
        m_systemMessage.reset();
        m_panel.reset();
        m_whispers.clear();
        delete m_quickStart.data();
    }

    bool WriteWhisper(std::uint32_t partnerId, const char* senderName, const char* text, std::uint32_t colour,
                      bool self) override
    {
        CDlgWhisper* dialog = GetWhisperDialog(partnerId);
        if (dialog == nullptr)
            return false;
        dialog->WriteChatLog(senderName, text, colour, self);
        if (!self)
            dialog->MarkUnread();
        return true;
    }

    bool IsPrivateChatOpen(std::uint32_t partnerId) const override
    {
        for (const auto& dialog : m_whispers)
            if (dialog->PartnerId() == partnerId && dialog->IsOpen())
                return true;
        return false;
    }

    void ShowFindUser() override { Open(m_findUser, m_host).ShowAndRaise(); }

    void AskTablePassword(std::function<void(const char* password)> onOk, const std::string& reason) override
    {
        m_password = std::make_unique<CDlgTablePassword>();
        m_password->onOk = std::move(onOk);
        m_password->SetReason(reason);
        m_password->setWindowModality(Qt::ApplicationModal);
        m_password->Create();
        m_password->ShowAndRaise();
    }

    void ShowCommandPanel() override
    {
        if (OwnMasterRight() != 0)
            Open(m_panel, m_host).ShowAndRaise();
    }

    void ShowQuickStart(int left, int top, int right, int bottom) override
    {
        if (m_quickStart == nullptr)
            MakeQuickStart();
        const QRect place(QPoint(left, top), QPoint(right - 1, bottom - 1));
        if (m_quickStart->geometry() != place)
            m_quickStart->setGeometry(place);
        if (!m_quickStart->isVisible()) {
            m_quickStart->show();
            m_quickStart->raise();
        }
    }

    void HideQuickStart() override
    {
        if (m_quickStart != nullptr)
            m_quickStart->hide();
    }

private:
    std::uint32_t OwnMasterRight()
    {
        const IUserItem* own = m_host.RoomOwnUser();
        return own != nullptr ? own->GetUserData()->dwMasterRight : 0;
    }

    // The private chat with a user, shown without taking the keyboard: the one bound to the
    // user (closed, it comes back with its lines), else a new one, or (ten made) one the user
    // closed; placed beside the chats open. Null when the user is not in the room or ten
    // chats are open.
    CDlgWhisper* GetWhisperDialog(std::uint32_t partnerId)
    {
        IUserItem* partner = m_host.RoomUsers().SearchUserByUserID(partnerId);
        IUserItem* own = m_host.RoomOwnUser();
        for (const auto& dialog : m_whispers)
            if (dialog->PartnerId() == partnerId) {
                if (!dialog->IsOpen()) {
                    Place(*dialog);
                    if (partner != nullptr)
                        dialog->SetChatUser(*partner, m_host.RoomName());  // the keyboard in its input
                }
                ShowQuietly(*dialog);
                return dialog.get();
            }
        if (partner == nullptr || own == nullptr || partner == own)
            return nullptr;
        CDlgWhisper* chosen = nullptr;
        if (m_whispers.size() < static_cast<std::size_t>(kMaxWhispers)) {
            m_whispers.push_back(std::make_unique<CDlgWhisper>(m_host));
            chosen = m_whispers.back().get();
        } else {
            for (const auto& dialog : m_whispers)
                if (!dialog->IsOpen()) {
                    chosen = dialog.get();
                    break;
                }
            if (chosen == nullptr)
                return nullptr;
        }
        Place(*chosen);
        chosen->SetMyUserItem(*own);
        chosen->SetChatUser(*partner, m_host.RoomName());
        CGlobalOption& options = GetGlobalOption();
        // The log lies in the signed-in user's folder; nobody signed in keeps none.
        if (options.m_bSaveWisper && options.IsSignedIn())
            chosen->AttachChatLog(
                std::make_unique<CUserMessageLogFile>(options.GetUserFolder(), partner->GetNickName(), partner->GetGameID()));
        else
            chosen->AttachChatLog(nullptr);
        ShowQuietly(*chosen);
        return chosen;
    }

    // Makes a chat's window, a step down and to the right of every chat open, so that none
    // lies exactly over another.
    void Place(CDlgWhisper& dialog)
    {
        dialog.Create();
        std::vector<QPoint> taken;
        for (const auto& other : m_whispers)
            if (other.get() != &dialog && other->IsOpen())
                taken.push_back(other->pos());
        const QPoint first = dialog.pos();
        QPoint at = first;
        for (int step = 1; std::find(taken.begin(), taken.end(), at) != taken.end() && step <= kMaxWhispers; ++step)
            at = first + QPoint(kCascade * step, kCascade * step);
        dialog.move(at);
    }

    static void ShowQuietly(CDlgWhisper& dialog)
    {
        if (dialog.isVisible())
            return;
        dialog.setAttribute(Qt::WA_ShowWithoutActivating, true);
        dialog.ShowWindow(Kavrel::SW_SHOW);
        dialog.setAttribute(Qt::WA_ShowWithoutActivating, false);
    }

    // The room's quick start as a drop-down button of the screen, above the 3D view; the
    // commands run from the program's loop, after the button or its menu has finished.
    void MakeQuickStart()
    {
        m_quickStart = new CMenuButton(kQuickStartId, m_screen);
        m_quickStart->setObjectName("room-quick-start");
        m_quickStart->SetWindowText("快速开始");
        m_quickStart->setToolTip(Kavrel::FromGbk("坐到任意一个空座位；右侧的箭头：加入游戏、查找座位"));
        m_quickStart->setFocusPolicy(Qt::NoFocus);
        if (m_screen != nullptr)
            m_quickStart->setAttribute(Qt::WA_NativeWindow);  // above the 3D engine's own window
        else
            m_quickStart->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        m_quickStart->showMenu = [](Kavrel::CSkinMenu& menu, QPoint screen) {
            menu.setObjectName("room-quick-start-menu");
            menu.popup(screen);
            if (TracingPlaces())
                TraceMenuPlaces(menu, "QuickStartMenu");
        };
        if (m_later == nullptr)
            m_later = std::make_unique<QObject>();
        m_quickStart->onCommand = [this](unsigned id) {
            Skarn::Logger::Instance().LogFormat("UI: quick start command %u", id);
            // The keyboard goes back to the screen: the button never keeps it.
            if (m_screen != nullptr)
                if (auto* frame = dynamic_cast<win32::FrameWidget*>(m_screen))
                    frame->Surface()->setFocus();
            QMetaObject::invokeMethod(m_later.get(), [this, id] { m_host.RunCommand(id); }, Qt::QueuedConnection);
        };
    }

    void ShowNotice(const char* text)
    {
        m_notice = ShowRoomNotice(text, 10, nullptr, [this] { m_notice = 0; }, "room-dialog-notice");
    }

    IRoomDialogHost& m_host;
    std::unique_ptr<Kavrel::CSkinMenu> m_userMenu;
    std::unique_ptr<Kavrel::CSkinMenu> m_speakerMenu;
    std::unique_ptr<QObject> m_later;  // the context of menu choices and commands not yet run
    std::unique_ptr<CDlgOptions> m_options;
    std::unique_ptr<CDlgFindSeat> m_findSeat;
    std::unique_ptr<CDlgFindUser> m_findUser;
    std::unique_ptr<CDlgTablePassword> m_password;
    std::unique_ptr<CDlgUserRight> m_userRight;
    std::unique_ptr<CDlgSendWarning> m_warning;
    std::unique_ptr<CDlgSystemMessage> m_systemMessage;
    std::unique_ptr<CAdminCommandPanel> m_panel;
    std::vector<std::unique_ptr<CDlgWhisper>> m_whispers;
    QWidget* m_screen;
    // A child of the screen, which may go first (the frame at the program's end).
    QPointer<CMenuButton> m_quickStart;
    unsigned m_notice = 0;
};

}  // namespace

std::unique_ptr<IRoomDialogs> CreateRoomDialogs(IRoomDialogHost& host, QWidget* screen)
{
    return std::make_unique<CRoomDialogs>(host, screen);
}

std::unique_ptr<IRoomDialogs> CreateRoomDialogs(IRoomDialogHost& host)
{
    IMainFrameLink* frame = GetMainFrameLink();
    return CreateRoomDialogs(host, frame != nullptr ? win32::FrameWidgetFromHandle(frame->GetMainWindow()) : nullptr);
}
