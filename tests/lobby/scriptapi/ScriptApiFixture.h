// The lobby's whole script API registered in a live script state, over a lobby service of
// the test's own (LobbyServiceFixture) that works on the program's signed-in user record,
// a fixed wall clock, and the test's folder as the current folder (its "GameClient.INI").
#pragma once

#include "lobby/scriptapi/LobbyLuaApi.h"
#include "lobby/scriptapi/LuaApiSupport.h"
#include "platform/skarn/SkarnCore.h"
#include "tests/lobby/LobbyServiceFixture.h"
#include "tests/support/ProgramFolder.h"

#include <optional>
#include <string>
#include <vector>

class ScriptApiFixture : public LobbyServiceFixture {
public:
    // 2023-11-14 22:13:20 UTC.
    static constexpr std::int64_t kNow = 1700000000;

    void SetUp() override
    {
        LobbyServiceFixture::SetUp();
        GetSelfUserRecord() = user;
        CLobbyService::Environment environment;
        environment.user = &GetSelfUserRecord();
        environment.connection = &connection;
        environment.roomHost = &rooms;
        environment.frame = &frame;
        environment.clock = &clock;
        service = std::make_unique<CLobbyService>(environment);
        clock.Advance(10000);
        SetScriptLobbyService(service.get());
        SetScriptWallClock([this] { return now; });
        m_currentFolder.emplace(folder.Path());
        RegisterLobbyLuaApi(state);
    }
    void TearDown() override
    {
        if (core != nullptr)
            Skarn::UnInitialize(core);
        Skarn::setResourceFile("");
        m_currentFolder.reset();
        SetScriptWallClock({});
        SetScriptLobbyService(nullptr);
        GetSelfUserRecord().Clear();
        LobbyServiceFixture::TearDown();
    }

    // A GUI core without 3D engine over the state, with the program's look and the test's
    // folder as resources (the folder first): the animation list `animations` when given.
    void StartGuiCore(const std::string& animations = "")
    {
        if (!animations.empty())
            folder.Write("animations.txt", animations);
        const std::string resources = folder.Write(
            "PlazRes.cfg", "[UIResource]\nFileSystem=" + folder.Path() + "\nFileSystem=" + testsupport::ProgramFolder() +
                               "/Res/UI\n[Fonts]\nFileSystem=/usr/share/fonts/truetype/wqy\n");
        Skarn::setResourceFile(resources.c_str());
        core = Skarn::Initialize(nullptr, nullptr, nullptr, "");
        ASSERT_NE(core, nullptr) << LogText();
        Skarn::getWindowSys()->SetRootName("Tarnwick");
    }

    // The values a script expression gives, each as Lua's tostring writes it.
    std::vector<std::string> Results(const std::string& call)
    {
        Run("local function pack(...) return {n = select('#', ...), ...} end\n"
            "__results = pack(" + call + ")\n"
            "__joined = ''\n"
            "for i = 1, __results.n do __joined = __joined .. tostring(__results[i]) .. '\\n' end");
        std::vector<std::string> values;
        const std::string joined = Global("__joined");
        for (std::size_t start = 0, end; (end = joined.find('\n', start)) != std::string::npos; start = end + 1)
            values.push_back(joined.substr(start, end - start));
        return values;
    }
    // The one value of a call that gives one.
    std::string Result(const std::string& call)
    {
        const std::vector<std::string> values = Results(call);
        EXPECT_EQ(values.size(), 1u) << call;
        return values.empty() ? std::string() : values.front();
    }

    std::int64_t now = kNow;
    Skarn::ISystemCore* core = nullptr;

private:
    std::optional<testsupport::CurrentFolderScope> m_currentFolder;
};
