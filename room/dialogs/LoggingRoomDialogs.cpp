/*
 * An IRoomDialogs that opens nothing: each request that would show a dialog or menu writes one log
 * line with the room's kind and server ids, what was asked and the user id, while refreshing a
 * user's row and closing all do nothing. CreateLoggingRoomDialogs hands the caller sole ownership
 * of a new one.
 */
#include "room/dialogs/RoomDialogs.h"

#include "platform/skarn/Logger.h"

namespace {

class CLoggingRoomDialogs final : public IRoomDialogs {
public:
    CLoggingRoomDialogs(std::uint16_t kindId, std::uint16_t serverId) : m_kind(kindId), m_server(serverId) {}

    void ShowOptions(CGameOption*, std::function<void()>) override { Log("options", 0); }
    void ShowSpeakerMenu() override { Log("speaker menu", 0); }
    void ShowFindSeat() override { Log("find seat", 0); }
    void OpenPrivateChat(std::uint32_t userId) override { Log("private chat with", userId); }
    void ShowUserRight(std::uint32_t userId) override { Log("user rights of", userId); }
    void ShowSystemMessage() override { Log("system message", 0); }
    void ShowSendWarning(std::uint32_t userId) override { Log("warning to", userId); }
    void ShowUserMenu(std::uint32_t userId, int, int) override { Log("user menu of", userId); }
    void RefreshUserRow(std::uint32_t) override {}
    void CloseAll() override {}

private:
    // Requests that carry no user pass 0, so their lines end in " 0"; the 16-bit ids are promoted
    // to int for "%u".
    void Log(const char* what, std::uint32_t userId) const
    {
        Skarn::Logger::Instance().LogFormat("Room %u/%u: dialog not built yet: %s %u", m_kind, m_server, what,
                                            userId);
    }

    std::uint16_t m_kind;
    std::uint16_t m_server;
};

}  // namespace

std::unique_ptr<IRoomDialogs> CreateLoggingRoomDialogs(std::uint16_t kindId, std::uint16_t serverId)
{
    return std::make_unique<CLoggingRoomDialogs>(kindId, serverId);
}
