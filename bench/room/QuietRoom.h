// A room's environment that does nothing, for the room's benchmarks: notices, chat lines,
// the lobby, timers, questions and the played-room list all go nowhere; UI events go to
// the script system.
#pragma once

#include <functional>
#include <string>

#include "foundation/WireRecord.h"
#include "foundation/UiEventSink.h"
#include "room/session/RoomEnvironment.h"

struct Quiet final : IRoomNotices, IRoomChatSink, IRoomLobby, IRoomTimers, IRoomQuestions, IRoomRecents {
    void ShowError(const char*, const char*, bool, int) override {}
    void ShowRecharge(const char*, std::int64_t) override {}
    void StartEntryProgress(std::uint16_t, std::uint16_t, const char*) override {}
    void StopEntryProgress(std::uint16_t, std::uint16_t) override {}
    void PostSystemLine(const char*, int) override {}
    void PostUserLine(const char*, const char*, int, std::uint32_t) override {}
    void OnItemMessage(CMD_Command, void*, std::uint16_t, IClientSocket*) override {}
    void OnBankMessage(CMD_Command, void*, std::uint16_t, IClientSocket*) override {}
    void SetChatUserName(std::uint32_t, const char*) override {}
    void SetTimer(unsigned, unsigned) override {}
    void KillTimer(unsigned) override {}
    void AskYesNo(const char*, const char*, std::function<void(bool)>) override {}
    void SavePlayedRecord(std::uint16_t, std::uint16_t) override {}
    void AddRecentServer() override {}
};

// The game of the benchmarks' rooms.
inline tagGameKind BenchKind()
{
    tagGameKind kind;
    kind.wKindID = 10;
    kind.wTypeID = 2;
    CopyWireText(kind.szKindName, "斗地主", sizeof "斗地主");
    CopyWireText(kind.szProcessName, "LandVD.exe", sizeof "LandVD.exe");
    return kind;
}

// The environment of a room that reports nowhere.
inline RoomEnvironment QuietEnvironment(Quiet& quiet)
{
    RoomEnvironment env;
    env.events = &ScriptUiEvents();
    env.notices = &quiet;
    env.chat = &quiet;
    env.lobby = &quiet;
    env.timers = &quiet;
    env.questions = &quiet;
    env.recents = &quiet;
    env.portCount = [] { return 1; };
    env.random = [] { return 0; };
    env.machineId = [] { return std::string(32, 'a'); };
    return env;
}
