// Rooms of the program (their windows, the client-socket component, the look-up thread)
// on the GUI thread's message queue, made by a room host whose other services are the
// fakes of RoomFixture. The rooms' 1034 tokens are kept for ReleaseClosedRooms.
#pragma once

#include "foundation/HostResolver.h"
#include "platform/win32/MessageQueue.h"
#include "room/host/InstalledGame.h"
#include "room/host/RoomHost.h"
#include "tests/room/RoomFixture.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/widgets/WidgetTestApp.h"

namespace roomtest {

class ProgramRoomFixture : public RoomFixture {
protected:
    void SetUp() override
    {
        RoomFixture::SetUp();
        // A room window makes real dialogs, as in the program: a widget application.
        widgettest::EnsureWidgetApplication();
        testsupport::ProgramFolder();  // the client-socket module is loaded from there
        queue = std::make_unique<win32::CMessageQueue>();
    }
    void TearDown() override
    {
        roomHost.reset();
        queue.reset();
        RoomFixture::TearDown();
    }
    // The host, once the game list holds the rooms.
    void MakeHost()
    {
        RoomHostParts parts;
        parts.base = Environment();
        parts.base.socket = nullptr;  // each room loads the client-socket component
        parts.base.hosts = &hosts;
        parts.base.programFolder = programFolder;
        parts.postRelease = [this](std::uintptr_t token) {
            posted.push_back(token);
            return true;
        };
        parts.checkGame = [](const tagGameKind&) { return static_cast<int>(GameInstall::Ready); };
        roomHost = std::make_unique<CRoomHost>(std::move(parts));
    }
    // What the main frame does with the posted 1034s.
    void ReleaseClosedRooms()
    {
        for (std::uintptr_t token : posted)
            roomHost->ReleaseClosedRoom(token);
        posted.clear();
    }
    bool RunUntil(const std::function<bool()>& done) { return testsupport::RunNestedLoopUntil(done, 10000); }

    CHostResolver hosts;
    std::string programFolder;  // where the rooms' game programs are (GBK); none: no game starts
    std::unique_ptr<win32::CMessageQueue> queue;
    std::unique_ptr<CRoomHost> roomHost;
    std::vector<std::uintptr_t> posted;
};

}  // namespace roomtest
