// What people do in a room besides sitting: chat and GM commands, private chats, custom
// faces, the user menu, the big table pictures and leaving with the play-time prompt.
#include "room/session/RoomSession.h"

#include "foundation/CustomFaceStore.h"
#include "foundation/FrameSettings.h"
#include "foundation/GameListRecords.h"
#include "platform/skarn/Logger.h"
#include "platform/win32/CodePage.h"

#include <array>
#include <cstdio>

namespace {

// A face picture kept in the store is at most this large.
constexpr std::uint32_t kStoredFaceSize = 8100;

}  // namespace

// --- chat

void CRoomSession::SendChatText(const char* text)
{
    // A plain room chat line is a message to target 0. SendChatMessage never reads its third
    // argument, so the kind passed here has no effect.
    SendChatMessage(0, text, 0);
}

void CRoomSession::SendChatMessage(std::uint32_t targetUserId, const char* text, int)
{
    if (text == nullptr)
        return;
    // Outside ROOM_STATE_USABLE nothing is sent. The line goes through RefusedWhileDown instead,
    // which shows it in the room's chat as not sent.
    if (m_nRoomState != ROOM_STATE_USABLE) {
        // A line said while the connection is down is not lost without a word: the room's
        // chat shows it as not sent.
        const std::string_view said(text);
        // The refusal quotes the said text, cut to the length win32::GbkCutLength gives for a
        // limit of 511.
        RefusedWhileDown(("这句话没有发出：" + std::string(said.substr(0, win32::GbkCutLength(said, 511)))).c_str());
        return;
    }
    // The sender is the room's own user: nothing goes out before the room knows it.
    const IUserItem* own = OwnUser();
    // The sender's id and GM level come from the room's own user, so the line is dropped silently
    // until that user is known.
    if (own == nullptr)
        return;
    // RouteRoomChat decides what the text is from the sender, the target and whether the own user
    // has any GM level. A chat line goes out as 12/200 and a command as 12/203. A refused text
    // sends no request and only posts its line locally.
    const RoomChatRoute route =
        RouteRoomChat(text, own->GetUserID(), targetUserId, own->GetUserData()->cbGmLevel != 0);
    switch (route.kind) {
    case RoomChatRoute::Kind::Chat:
        SendRequest(12, 200, route.request.data(), static_cast<std::uint16_t>(route.request.size()));
        return;
    case RoomChatRoute::Kind::Command:
        SendRequest(12, 203, route.request.data(), static_cast<std::uint16_t>(route.request.size()));
        return;
    case RoomChatRoute::Kind::Refused:
        PostSystemLine(route.line.c_str());
        return;
    }
}

bool CRoomSession::OpenPrivateChat(std::uint32_t userId)
{
    const IUserItem* user = m_UserManager.SearchUserByUserID(userId);
    // This returns false for a user the room does not hold, for the signed-in user, and when no
    // dialogs are attached.
    if (user == nullptr || IsOwnUser(user) || m_Env.dialogs == nullptr)
        return false;
    m_Env.dialogs->OpenPrivateChat(userId);
    return true;
}

void CRoomSession::WriteWhisper(IUserItem& partner, const char* sender, const char* text, std::uint32_t colour,
                                bool sent)
{
    if (m_Env.dialogs == nullptr)
        return;
    // A null sender or text is passed on as an empty string. When the dialogs cannot keep the
    // whisper, it is only logged.
    if (!m_Env.dialogs->WriteWhisper(partner.GetUserID(), sender != nullptr ? sender : "", text != nullptr ? text : "",
                                     colour, sent))
        Skarn::Logger::Instance().LogFormat("Room %u/%u: a whisper with user %u dropped: no private chat could be had",
                                            KindID(), ServerID(), partner.GetUserID());
}

// --- faces

void CRoomSession::SetupCustomFace(IUserItem& item)
{
    const std::uint32_t userId = item.GetUserID();
    const std::uint32_t version = item.GetUserData()->dwCustomFaceVersion;
    // The face cell is named before any picture loads, so a picture from the store has a named
    // cell to go into.
    if (m_Env.images != nullptr)
        item.SetCustomFaceName(m_Env.images->MakeFaceCell(userId).c_str());
    std::array<std::uint8_t, kStoredFaceSize> picture;
    std::uint32_t size = picture.size();
    // `size` starts as the buffer's capacity. A load that succeeds with a size of 0 counts as a
    // miss.
    if (m_Env.faces != nullptr && m_Env.faces->LoadFace(userId, version, size, picture.data()) && size != 0) {
        if (m_Env.images != nullptr && !item.GetCustomFaceName().empty())
            m_Env.images->LoadFace(item.GetCustomFaceName(), picture.data(), size);
        return;
    }
    // A face the store cannot give is requested for this user and face version.
    RequestCustomFace(userId, version);
}

void CRoomSession::ReleaseCustomFace(IUserItem& item)
{
    // A user whose face cell was never named has nothing to release. Clearing the name afterwards
    // makes a second release do nothing.
    if (item.GetCustomFaceName().empty())
        return;
    if (m_Env.images != nullptr)
        m_Env.images->ReleaseFaceCell(item.GetUserID());
    item.SetCustomFaceName("");
}

void CRoomSession::LoadCustomFace(IUserItem& item, std::uint32_t faceVersion, const std::uint8_t* picture,
                                  std::size_t size)
{
    // The picture is saved to the face store even when the image cache rejects it. Such a
    // rejection is only logged.
    if (m_Env.images != nullptr && !item.GetCustomFaceName().empty() &&
        !m_Env.images->LoadFace(item.GetCustomFaceName(), picture, size))
        Skarn::Logger::Instance().LogFormat("Room %u/%u: the face of user %u is not a picture", KindID(), ServerID(),
                                            item.GetUserID());
    if (m_Env.faces != nullptr)
        m_Env.faces->SaveFace(item.GetUserID(), faceVersion, static_cast<std::uint32_t>(size), picture);
}

// --- the user menu

bool CRoomSession::OwnTableHasFreeChair() const
{
    const IUserItem* own = OwnUser();
    // With no own user, the table is kNoTable and the result is false.
    const std::uint16_t table = own != nullptr ? own->GetUserData()->wTableID : kNoTable;
    std::uint16_t chair = 0;
    return table != kNoTable && m_TableView.GetEmptyChairCount(table, chair) > 0;
}

std::vector<UserMenuItem> CRoomSession::UserMenu(std::uint32_t userId) const
{
    const IUserItem* user = m_UserManager.SearchUserByUserID(userId);
    if (user == nullptr)
        return {};
    UserMenuInput input;
    // The own user's data is null until the room knows that user.
    input.user = user->GetUserData();
    input.own = OwnUser() != nullptr ? OwnUser()->GetUserData() : nullptr;
    input.ownTableHasFreeChair = OwnTableHasFreeChair();
    input.hideUserInfo = m_bHideUserInfo;
    input.chatPartnerId = m_dwChatPartnerID;
    // The partner's name is filled in only while the chat partner is still in the room.
    if (const IUserItem* partner = m_UserManager.SearchUserByUserID(m_dwChatPartnerID))
        input.chatPartnerName = partner->GetNickName();
    input.scoreDivisor = GetFrameSettings().m_nFloatDividend;
    return BuildUserMenu(input);
}

// --- table pictures

void CRoomSession::LoadTableImages()
{
    const std::string folder = Kind() != nullptr ? GetGameFolderName(*Kind()) : std::string();
    // Nothing loads without an image cache or a game folder name.
    if (m_Env.images == nullptr || folder.empty())
        return;
    m_Env.images->LoadTableImages(m_Env.programFolder + "/" + folder);
}

// --- leaving

void CRoomSession::ConfirmLeave(bool ask)
{
    // A reward room is a currency room with bit 0x0008 set in the second flags.
    const bool rewardRoom = HasFlag(RT_CURRENCY) && (m_wSecondFlags & 0x0008) != 0;
    if (!rewardRoom) {
        LeaveRoom(ask);
        return;
    }
    // Play time is counted in whole minutes and is 0 if the clock is behind the entry time. For
    // example, entering 14 min 50 s ago gives 14, and with m_dwRoomValueB = 30 the prompt says 16
    // minutes are left.
    const std::time_t played = Now() > m_tEntered ? (Now() - m_tEntered) / 60 : 0;
    const std::uint32_t needed = m_dwRoomValueB > played ? m_dwRoomValueB - static_cast<std::uint32_t>(played) : 0;
    char question[256];
    std::snprintf(question, sizeof question, "您已经在此房间游戏%d分钟，还剩%d分钟即可获赠%ld晶豆，确定要离开吗？",
                  static_cast<int>(played), static_cast<int>(needed), static_cast<long>(m_dwRoomValueC));
    // In a reward room the question is asked whatever `ask` says. Only a yes leaves, through
    // LeaveRoom(true).
    AskYesNo(question, "提示信息", [this] { LeaveRoom(true); });
}

void CRoomSession::ForceLogOff()
{
    // Without a room host nothing happens.
    if (m_Env.host != nullptr)
        m_Env.host->ForceLogOff();
}
