/*
 * Gives rooms an IGameBridge with no game program: Open always succeeds, a start only writes a log
 * line tagged with the kind and server ids and returns 1, SendToGame and both status checks report
 * false, and every other call does nothing.
 */
#include "room/bridge/GameBridge.h"

#include "platform/skarn/Logger.h"

namespace {

class CLoggingGameBridge final : public IGameBridge {
public:
    CLoggingGameBridge(std::uint16_t kindId, std::uint16_t serverId) : m_kind(kindId), m_server(serverId) {}

    bool Open() override { return true; }
    int StartGameProcess(bool) override
    {
        Log("no game program to start");
        return 1;
    }
    void StopGameProcess() override {}
    bool IsGameProcessRunning() const override { return false; }
    bool HasGameWindow() const override { return false; }
    void RelayToGame(std::uint16_t, std::uint16_t, const void*, std::uint16_t) override {}
    bool SendToGame(std::uint16_t, std::uint16_t, const void*, std::uint16_t) override { return false; }
    void QueueForGame(int, std::uint16_t, std::uint16_t, const void*, std::uint16_t) override {}
    void DropQueue() override {}
    void SendUserToGame(const IUserItem&) override {}
    void ShowGameWindow(bool) override {}
    void SendSystemMessage(const char*, std::uint16_t) override {}
    void OnLivenessTimer() override {}
    void Close() override {}

private:
    void Log(const char* what) const
    {
        // Lines read "Room <kind>/<server>: <text>" in the shared logger.
        Skarn::Logger::Instance().LogFormat("Room %u/%u: %s", m_kind, m_server, what);
    }

    std::uint16_t m_kind;
    std::uint16_t m_server;
};

}  // namespace

// Each call makes a new bridge that the caller owns.
std::unique_ptr<IGameBridge> CreateLoggingGameBridge(std::uint16_t kindId, std::uint16_t serverId)
{
    return std::make_unique<CLoggingGameBridge>(kindId, serverId);
}
