// The default interface (data/Res/Lobby) loaded as the program loads it, on the GUI without
// a 3D engine and with the lobby's real script functions: every event the lobby fires has
// a handler (and a line in docs/interface.md), every handler runs with typical values
// without a script error, every program function the scripts call exists, a failing
// handler is logged while the lobby runs on, and texts from servers are shown as text.
#include "foundation/DataTables.h"
#include "foundation/WireRecord.h"
#include "lobby/IRoomHost.h"
#include "lobby/RoomUserHandles.h"
#include "lobby/SelfUserRecord.h"
#include "lobby/service/LobbyService.h"
#include "platform/luaplus/LuaPlus.h"
#include "platform/skarn/GuiText.h"
#include "platform/skarn/Logger.h"
#include "platform/skarn/ScriptManager.h"
#include "platform/skarn/SkarnCore.h"
#include "platform/skarn/UIGroupInterface.h"
#include "platform/win32/CodePage.h"
#include "shell/LobbyScriptApi.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/RoomHostStandIn.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WireLayout.h"

#include <CEGUI/Font.h>
#include <CEGUI/GUIContext.h>
#include <CEGUI/System.h>
#include <CEGUI/widgets/Combobox.h>
#include <CEGUI/widgets/ComboDropList.h>
#include <CEGUI/widgets/Editbox.h>
#include <CEGUI/widgets/Listbox.h>
#include <CEGUI/widgets/ListboxItem.h>
#include <CEGUI/widgets/ListHeaderSegment.h>
#include <CEGUI/widgets/MultiColumnList.h>
#include <CEGUI/widgets/PushButton.h>
#include <CEGUI/widgets/Scrollbar.h>
#include <CEGUI/widgets/Tooltip.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The room of kind 10 on server 101, as the room host opens it.
CStandInRoom* OpenRoom101(CRoomHostStandIn& host)
{
    tagGameServer server{};
    server.wKindID = 10;
    server.wServerID = 101;
    tagGameKind kind{};
    kind.wKindID = 10;
    return host.OpenRoom(server, kind);
}

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The upper-case names with an underscore that the program's code holds as string
// literals (comments left out), with a file naming each: the events it fires and the
// keys it hands to "MESSAGE_BOX". Environment variables are told apart by their lines.
std::map<std::string, std::string> NamesInCode()
{
    const std::regex literal("\"([A-Z][A-Z0-9]*(?:_[A-Z0-9]+)+)\"");
    std::map<std::string, std::string> names;
    for (const char* folder : {"lobby", "shell", "foundation", "download", "room"}) {
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(TARNWICK_SOURCE_DIR) / folder)) {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h"))
                continue;
            std::istringstream lines(ReadFile(entry.path()));
            for (std::string line; std::getline(lines, line);) {
                const std::size_t comment = line.find("//");
                if (comment != std::string::npos && line.find('"') > comment)
                    line.erase(comment);
                if (line.find("getenv") != std::string::npos || line.find("Environment") != std::string::npos)
                    continue;
                for (std::sregex_iterator it(line.begin(), line.end(), literal), end; it != end; ++it)
                    names.emplace((*it)[1].str(), entry.path().lexically_relative(TARNWICK_SOURCE_DIR).string());
            }
        }
    }
    return names;
}

// The events of docs/interface.md's table ("| `NAME` | values | handler |").
std::set<std::string> DocumentedEvents()
{
    const std::regex row("^\\| `([A-Z][A-Z0-9_]+)` \\|");
    std::set<std::string> events;
    std::istringstream lines(ReadFile(fs::path(TARNWICK_SOURCE_DIR) / "docs" / "interface.md"));
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, row))
            events.insert(match[1].str());
    }
    return events;
}

// Typical values of each event, as Lua expressions (GBK: the test's narrow literals are).
const std::map<std::string, std::string>& TypicalValues()
{
    static const std::map<std::string, std::string> values = {
        {"LOAD_FINISHED", ""},
        {"BANK_STATE", "1, -1"},
        {"DEFAULT_LOGIN_SERVER", "0"},
        {"SELECT_LOGIN_SERVER", "'127.0.0.1'"},
        {"WINDOW_MAX_SIZED", "true"},
        {"FRAME_SIZE_CHANGE", "800, 1200"},
        {"UPDATE_SOUND_SETTING", "true, false"},
        {"LAST_SKIN", "1"},
        {"ADD_SKIN_BTN", "1, 'BigBackRight:skin1'"},
        {"SHOW_LOGIN_IN", "true"},
        {"SHOW_REGISTER", "true"},
        {"HIDE_SDO_LOGIN", "0"},
        {"SHOW_IPPROMPT", "3, true, 2, '请在常用机器上登录', false"},
        {"ADD_HISTORY_ACCOUNT", "'demo1', 10001"},
        {"SELECT_HISTORY_ACCOUNT", "10001"},
        {"UPDATE_HISTORY_PASS", "'123456', 'demo1'"},
        {"LOGON_SUCCESS", "0"},
        {"BACK_TO_RELOGON", ""},
        {"BINDMAC_STATE_CHANGE", "true, false, false, true"},
        {"START_STATUS_PROGRESS", "'正在连接服务器，请耐心等候1分钟...', 60"},
        {"STOP_STATUS_PROGRESS", ""},
        {"SHOW_ERROR_STR", "10, '你操作太过频繁，请稍后再偿试！'"},
        {"SHOW_ERROR_ID_MESSAGE", "3"},
        {"MESSAGE_BOX", "'EMPTY_ACCOUNT'"},
        {"SHOW_RECHANGE_STR", "'晶豆不足，请充值', 5000"},
        {"UPDATE_USER_INFO", "'演示一号', '100,000', '50', '20,000', 3, 0.4, 120, 300, 800001"},
        {"UPDATE_MEMBER_ORDER", "1"},
        {"USER_FACE_ID_CHANGE", "-1"},
        {"USER_SIGNIN_DAYS", "4"},
        {"USER_SIGNIN_GET_AWARD", "3"},
        {"KICK_USER", ""},
        {"ADD_GAME_TYPE", "'休闲游戏', 1, 1, 2"},
        {"ADD_GAME_KIND", "'斗地主', 10, 1, 128, false, 1"},
        {"GAME_KIND_FINISH", ""},
        {"EXPAND_GAME_TYPE", "1, 1"},
        {"ADD_RECENT_SERVER_ITEM", "0, 10, '斗地主', 101, 100, 1000, 10, 12, false"},
        {"BEGIN_EDUCATE_SERVER_ITEM", "'斗地主'"},
        {"BEGIN_NORMAL_SERVER_ITEM", "'斗地主'"},
        {"BEGIN_MATCH_SERVER_ITEM", "'斗地主', 10"},
        {"ADD_SERVER_ITEM", "0, 10, '斗地主新手1', 101, 100, 1000, 10, 12, 1"},
        {"ADD_MATCH_SERVER_ITEM", "0, 10, '每日斗地主赛', 3, '每晚八点开赛', 1, '每天 20:00—21:30', 305, 1"},
        {"UPDATE_MATTCH_ROOM_USER_CNT", "10, 101, 301, 1, true"},
        {"UPDATE_ONLINE_COUNT", "10, 420, 1"},
        {"CHAT_RECV_MSG", "'小明', '大家好', 2, 800002"},
        {"SHOW_SCROLL_MARQUEE", "'系统维护将于今晚开始'"},
        {"ADD_ANIMATE_ID", "5, 0"},
        {"RANK_BOARD_CLEAR", "1"},
        {"LEVEL_RANK_BOARD_ADD_ITEM", "800001, 12, '测试员'"},
        {"GOLD_RANK_BOARD_ADD_ITEM", "800001, '1100000', '测试员'"},
        {"YUANBAO_RANK_ADD_ITEM", "800001, '500', '测试员'"},
        {"DEL_ALL_HIGH_QUALITY_ITEM", ""},
        {"ADD_HIGH_QUALITY_ITEM", "'测试员', '红宝石', '2026-12-13 20:05'"},
        {"TOP_WIN_SCORE", "'测试员', '2026-12-13日', 5000, 300"},
        {"BANK_OPERATE_SUCCESS", "4"},
        {"BANK_PASS_CHANGE", "'654321'"},
        {"SAVE_IDPASS_RESULT", "0"},
        {"UPDATE_SEND_GOLD_NICK", "800002, '演示二号'"},
        {"SEND_GOLD_SUCCESS", "800001, '演示一号', 800002, '演示二号', 1000, '2026-12-13 20:05:00', 0, 7"},
        {"RECV_SEND_GOLD", "800002, '1,000', '2026-12-13 20:05:00'"},
        {"ADD_SEND_RECORD", "7"},
        {"BANK_HISTORY_DEL_ALL", "1"},
        {"BANK_HISTORY_ADD", "7, 800001, 800002, '演示一号', '演示二号', '1,000', 0, '2026-12-13 20:05:00'"},
        {"REBATE_DEL_ALL", "1"},
        {"REBATE_ADD_ITEM", "8, 1, 2, '返利', '活动', 300, '2026-12-13 20:05:00'"},
        {"ADD_BAG_ITEM", "20001, 'Horn01', '大喇叭', 1, 5"},
        {"UPDATE_BAG_ITEM", "20001, 'Horn01', '大喇叭', 1, 4"},
        {"RECV_BUY_ITEM", "1, '大喇叭', 500, 0, 20001, 1"},
        {"RECV_SEND_ITEM", "1, '玫瑰花', 60001, '演示二号', 3"},
        {"ADD_TRADE_ITEM", "11, false"},
        {"UPDATE_TRADE_ITEM", "11, true"},
        {"DEL_TRADE_ITEM", "11, false"},
        {"REFRESH_ADD_TRADE_ITEM", "11"},
        {"REFRESH_ALL_TRADE_ITEM_TIME", ""},
        {"RECV_TRADE_ITEM", "11, '2026-12-13 20:05:00'"},
        {"SHOW_DROP_ITEM_ANIMATE", "10001"},
        {"TEASURE_BOX_DROP_ITEM", "2, '紫水晶', 70001, '演示一号', 1, 1, true"},
        {"TEASURE_BOX_DROP_GOLD", "false, '演示一号', 1, 500, true"},
        {"GAME_END_DROP_ITEM", "2, '紫水晶', 70001, '演示二号', 1, false, '斗地主新手1'"},
        {"ON_ZHUAN_PAN_START", "77"},
        {"ON_ZHUAN_PAN_STOP", "500, 0, 0, 0"},
        {"ADD_ZHUAN_PAN_RECORD", "'测试员', 500, 0, false"},
        {"ADD_ZHUAN_PAN_ITEM_RECORD", "'测试员', 70001, 1, 4, '紫水晶', true"},
        {"STOP_AUTO_PLATE", ""},
        {"ON_PLATE_ERROR", ""},
        {"ADD_SYSTEM_TASK", "'每日登录', 1"},
        {"ADD_GAME_HELP_ITEM", "'斗地主规则', 1"},
        {"SHOW_BIND_WINDOW", "1"},
        {"DOWN_LOAD_START", "10, '斗地主', 2048"},
        {"DOWN_LOAD_UPDATE", "10, 42.5, 204800"},
        {"DOWN_LOAD_END", "10"},
        {"SHOW_DOWN_LOAD_UI", "0"},
        // the rooms
        {"SHOW_ROOM_TABLES", "30, 10, 101, '斗地主新手1', 0, 3"},
        {"LOGON_ROOM_SUCCESS", "false, '斗地主', '斗地主新手1'"},
        {"ACTIVE_GAME_ROOM", "10, 101, false"},
        {"TABLE_STATUS_CHANGE", "2, true, 0, true, 3, 0"},
        {"ROOM_USER_COME", "'小明', 2, 1, 3, 2, 'faceicon:smallface2_frame3', 0, false, 1"},
        {"ROOM_USER_LEAVE", "2, 1, 0, 3"},
        {"USER_STATUS_CHANGE", "2, 1, 5, 0"},
        {"ADD_USER_ITEM", "'小明', 7, '1000', 3, 2, 1, '贫农', false"},
        {"UPDATE_USER_ITEM", "'小明', 7, '1500', 3, 2, 1, '贫农'"},
        {"DEL_USER_ITEM", "7"},
        {"BEGIN_TABLE_WAIT", "1"},
        {"MATTCH_START", "true"},
        {"UPDATE_MATCH_TIME", "'距离比赛开始还有 05:00'"},
        {"GAME16_STATUES_CHANGE", "2, 1"},
        {"GAME16_CHANGE_BANKER", "2, 3"},
        {"UPDATE_CONTEST_LEVEL", "2"},
        {"UPDATE_CONTEST_PROGRESS", "1, 3, 10"},
        {"UPDATE_CONTEST_LEVEL_AWARD", "1, 500"},
        {"UPDATE_CONTEST_ONLINE", "1, 42"},
        {"SHOW_PASS_DLG", "10, 101, 2, 1, false"},
        {"FIND_SEAT_RESULT", "2, 1"},
        {"CLOSE_ROOM", "10, 101"},
        {"MATTCH_APPLY_RESULT", "1"},
        {"UPDATE_MATTCH_APPLY_COUNT", "12, 64"},
        {"DELETE_MATCH_AWARD", "0"},
        {"ADD_MATCH_AWARD", "1, 5000"},
        {"UPDATE_MATTCH_ROOM_INFO", "10, 101"},
        {"SHOW_STOCK", "'1,200,000'"},
        {"SHOW_WIN_LOST", "800002, '-5000', '-5,000'"},
        {"SHOW_MINMAX_WIN_SCORE", "800002, '1,000', '50,000'"},
        {"SHOW_ANDROID_SCORE_RANGE", "'1,000', '90,000'"},
        {"SHOW_MAX_ANDROID", "20"},
        {"GAME16_PLACE_JETTON", "3, 5000"},
    };
    return values;
}

// The interface as the program loads it: the GUI core without an engine, the lobby's script
// functions, the build's look and interface, then the root sheet, which runs the root script.
class Interface : public ::testing::Test {
protected:
    static constexpr int kDisplayWidth = 1024, kDisplayHeight = 740;

    void SetUp() override
    {
        ASSERT_TRUE(Skarn::Logger::Instance().StartLog(folder / "Tarnwick.log", false));
        const std::string program = testsupport::ProgramFolder();
        SetDataTableFolder(win32::Utf8ToGbk(program));  // a path of the program's text
        Skarn::setResourceFile((program + "/Res/PlazRes.cfg").c_str());
        Skarn::RenderSys::Instance().SetHeadlessDisplaySize(kDisplayWidth, kDisplayHeight);
        core = Skarn::Initialize(nullptr, nullptr, nullptr, "");
        ASSERT_NE(core, nullptr) << LogText();
        state = Skarn::CScriptManager::Instance().GetLuaState();
        RegisterLobbyScriptApi(state);
        // Every handler the interface registers is noted.
        // Every handler the interface registers is noted, and kept for __fire: an event fired
        // by a script function that stands in for the program's, with its values as the
        // globals arg1..argN while the handlers run, as the program's bridge gives them.
        Run(R"(
            __handled = {}
            __handlers = {}
            local register = RegisterEventHandler
            RegisterEventHandler = function(name, handler)
                __handled[name] = true
                __handlers[name] = __handlers[name] or {}
                table.insert(__handlers[name], handler)
                return register(name, handler)
            end
            function __fire(name, ...)
                local values = { ... }
                for _, handler in ipairs(__handlers[name] or {}) do
                    for i = 1, 9 do _G['arg' .. i] = values[i] end
                    handler()
                end
                for i = 1, 9 do _G['arg' .. i] = nil end
            end
        )");
        Skarn::getWindowSys()->SetRootName("Tarnwick");
        ASSERT_TRUE(Holds("type(Ui) == 'table' and type(Download) == 'table'")) << LogText();
    }
    void TearDown() override
    {
        if (core != nullptr)
            Skarn::UnInitialize(core);
        Skarn::setResourceFile("");
        Skarn::Logger::Instance().StopLog();
    }

    void Run(const std::string& script)
    {
        ASSERT_TRUE(Skarn::CScriptManager::Instance().DoScript(script, "test")) << LogText();
    }
    bool Holds(const std::string& expression)
    {
        Run("__holds = (" + expression + ") == true");
        return state->GetGlobal("__holds").GetBoolean();
    }
    std::string Global(const std::string& expression)
    {
        Run("__value = tostring(" + expression + ")");
        return state->GetGlobal("__value").GetString();
    }
    // Replaces the named script functions (a comma-separated list) by recorders: each call
    // adds "Name arg1 arg2 ..." to the global list __calls, in order.
    void RecordCalls(const std::string& names)
    {
        Run("__calls = {}\n"
            "for name in ('" + names + "'):gmatch('[%w_]+') do\n"
            "    _G[name] = function(...)\n"
            "        local parts = { name }\n"
            "        for i = 1, select('#', ...) do parts[#parts + 1] = tostring((select(i, ...))) end\n"
            "        table.insert(__calls, table.concat(parts, ' '))\n"
            "    end\n"
            "end");
    }
    // Fires an event with values given as Lua expressions, as the program's bridge does:
    // the values are the globals arg1..argN while the handlers run.
    void Fire(const std::string& event, const std::string& values)
    {
        Run(values.empty() ? "__n = 0" : "__a = {" + values + "}; __n = #__a; for i = 1, 9 do _G['arg' .. i] = __a[i] end");
        Skarn::CUIGroupInterface::Instance().onGameEvent(event);
        Run("for i = 1, 9 do _G['arg' .. i] = nil end");
        Skarn::getTimerSys()->Update(0.05f);
    }
    // An event of the room (kind 10, `serverId`), fired as that room's.
    void FireInRoom(std::uint16_t serverId, const std::string& event, const std::string& values)
    {
        const CFiringRoomScope room(RoomKey{10, serverId});
        Fire(event, values);
    }
    // A click of the mouse in the middle of a window, as the user makes it (button 0 the
    // left, 2 the right one).
    void Click(const char* name, int button = 0)
    {
        Skarn::Window* window = Skarn::getWindowSys()->GetWindow(name);
        ASSERT_NE(window, nullptr) << name;
        const Skarn::Rect r = window->GetAbsoluteRect();  // fractions of the display
        ClickAt((r.left + r.right) / 2 * kDisplayWidth, (r.top + r.bottom) / 2 * kDisplayHeight, button);
    }
    // The rows of a list box from `from` on, joined; `fits` tells whether each of them fits
    // the list's width as the list's font draws it.
    std::string RowsFrom(const char* listName, std::size_t from, bool* fits = nullptr)
    {
        auto* list = dynamic_cast<CEGUI::Listbox*>(Skarn::getWindowSys()->GetWindow(listName)->GetCEGUIWindow());
        std::string rows;
        if (fits != nullptr)
            *fits = true;
        for (std::size_t i = from; list != nullptr && i < list->getItemCount(); ++i) {
            const CEGUI::ListboxItem* item = list->getListboxItemFromIndex(i);
            rows += Skarn::FromGui(item->getText());
            if (fits != nullptr && item->getPixelSize().d_width > list->getListRenderArea().getWidth())
                *fits = false;
        }
        return rows;
    }
    std::size_t RowCount(const char* listName)
    {
        auto* list = dynamic_cast<CEGUI::Listbox*>(Skarn::getWindowSys()->GetWindow(listName)->GetCEGUIWindow());
        return list != nullptr ? list->getItemCount() : 0;
    }
    // Whether the window has the keyboard (it is the deepest active window).
    static bool HasKeyboard(Skarn::Window* window)
    {
        return window != nullptr && window->GetCEGUIWindow()->isActive() &&
               window->GetCEGUIWindow()->getActiveChild() == window->GetCEGUIWindow();
    }
    // A click at a point of the display, in pixels.
    void ClickAt(float x, float y, int button = 0)
    {
        Skarn::InputSys::Instance().InjectMouseMove(x / kDisplayWidth, y / kDisplayHeight, 0, 0);
        Skarn::InputSys::Instance().InjectMouseDown(button, 0);
        Skarn::InputSys::Instance().InjectMouseUp(button, 0);
    }
    // Chooses the saved account at `index` of the log-on card's list as the user does: a
    // click on the list's button, then one on its row.
    void ChooseSavedAccount(std::size_t index)
    {
        auto* box = static_cast<CEGUI::Combobox*>(
            Skarn::getWindowSys()->GetWindow("Logon")->GetGrandChild("Account")->GetCEGUIWindow());
        const CEGUI::Rectf button = box->getPushButton()->getUnclippedOuterRect().get();
        ClickAt(button.d_min.d_x + button.getWidth() / 2, button.d_min.d_y + button.getHeight() / 2);
        CEGUI::ComboDropList* list = box->getDropList();
        ASSERT_TRUE(list->isVisible()) << "the saved accounts' list did not drop";
        const CEGUI::Rectf area = list->getUnclippedOuterRect().get();
        const CEGUI::ListboxItem* item = box->getListboxItemFromIndex(index);
        const float x = area.d_min.d_x + 12;
        for (float y = area.d_min.d_y; y < area.d_max.d_y; y += 1) {
            if (list->getItemAtPoint(CEGUI::Vector2f(x, y)) == item) {
                ClickAt(x, y + 4);
                return;
            }
        }
        FAIL() << "no place of the saved account " << index;
    }
    // The accounts the log-on card's list offers, joined with ",".
    std::string SavedAccountsListed()
    {
        auto* box = static_cast<CEGUI::Combobox*>(
            Skarn::getWindowSys()->GetWindow("Logon")->GetGrandChild("Account")->GetCEGUIWindow());
        std::string listed;
        for (std::size_t i = 0; i < box->getItemCount(); ++i)
            listed += (i > 0 ? "," : "") + Skarn::FromGui(box->getListboxItemFromIndex(i)->getText());
        return listed;
    }
    std::string LogText() const { return folder.Read("Tarnwick.log"); }
    // The log's lines that tell of a script error.
    std::vector<std::string> ScriptErrors() const
    {
        std::vector<std::string> errors;
        std::istringstream lines(LogText());
        for (std::string line; std::getline(lines, line);)
            if (line.find("failed") != std::string::npos || line.find("GUI script:") != std::string::npos ||
                line.find("Script @") != std::string::npos)
                errors.push_back(line);
        return errors;
    }

    testsupport::TempFolder folder;
    Skarn::ISystemCore* core = nullptr;
    LuaPlus::LuaState* state = nullptr;
};

TEST_F(Interface, EveryEventTheLobbyFiresHasAHandlerAndALineInTheDocs)
{
    const std::set<std::string> documented = DocumentedEvents();
    ASSERT_GT(documented.size(), 80u);
    for (const auto& [name, file] : NamesInCode()) {
        if (Holds("Dialogs.keyTexts['" + name + "'] ~= nil"))
            continue;  // a key of "MESSAGE_BOX"
        EXPECT_EQ(documented.count(name), 1u) << name << " (" << file << ") is not in docs/interface.md";
    }
    for (const std::string& event : documented) {
        EXPECT_TRUE(Holds("__handled['" + event + "'] == true")) << event << " has no handler";
        EXPECT_EQ(TypicalValues().count(event), 1u) << event << " has no typical values in this test";
    }
}

// The buttons Return and Escape press (the layouts' "DefaultButton" and "CancelButton") exist
// where the keys look for them: below the window that names them or below its ancestors.
TEST_F(Interface, EveryButtonALayoutNamesForReturnOrEscapeIsThere)
{
    int named = 0;
    const std::function<void(CEGUI::Window*)> visit = [&](CEGUI::Window* window) {
        for (const char* which : {"DefaultButton", "CancelButton"}) {
            if (!window->isUserStringDefined(which))
                continue;
            ++named;
            const CEGUI::String& name = window->getUserString(which);
            EXPECT_EQ(dynamic_cast<CEGUI::PushButton*>(window), nullptr)
                << window->getNamePath() << " is a button itself; its " << which << " is meant for its form";
            if (name.empty())
                continue;  // the window's script answers the key: no button is pressed
            CEGUI::Window* found = nullptr;
            for (CEGUI::Window* at = window; at != nullptr && found == nullptr; at = at->getParent())
                found = at->getChildRecursive(name);
            EXPECT_NE(dynamic_cast<CEGUI::PushButton*>(found), nullptr)
                << window->getNamePath() << " names " << which << " " << name << ", which is no button there";
        }
        for (std::size_t i = 0; i < window->getChildCount(); ++i)
            visit(window->getChildAtIdx(i));
    };
    visit(CEGUI::System::getSingleton().getDefaultGUIContext().getRootWindow());
    EXPECT_GE(named, 10);
}

// A key pressed as the user does, with a modifier held around it.
void PressKey(int code, int modifier = 0)
{
    Skarn::InputSys& input = Skarn::InputSys::Instance();
    if (modifier != 0)
        input.InjectKeyDown(modifier, 0);
    input.InjectKeyDown(code, 0);
    input.InjectKeyUp(code, 0);
    if (modifier != 0)
        input.InjectKeyUp(modifier, 0);
}

// __Ask(name) asks a question in the lobby's box; its answer adds "name:yes " or "name:no "
// to __answers.
constexpr const char* kAskScript = R"(
        __answers = ""
        function __Ask(name)
            Dialogs.Message("问题" .. name, { question = true,
                onOk = function() __answers = __answers .. name .. ":yes " end,
                onCancel = function() __answers = __answers .. name .. ":no " end })
        end
)";

// The lobby's message box answers the keys: Return its 确定, Escape its 取消 (a notice closes
// with it), Space the button that has the keyboard, Tab moves between the two; one box
// after another, each with the keyboard.
TEST_F(Interface, TheLobbysBoxesAnswerReturnEscapeAndSpace)
{
    constexpr int kReturn = 0x1C, kEscape = 0x01, kSpace = 0x39, kTab = 0x0F;
    Run(kAskScript);
    Run(R"(
        __Ask("a") __Ask("b") __Ask("c") __Ask("d")
        Dialogs.Message("通知", { onOk = function() __answers = __answers .. "notice " end })
    )");
    PressKey(kReturn);
    PressKey(kEscape);
    PressKey(kSpace);
    PressKey(kTab);
    PressKey(kSpace);
    PressKey(kEscape);
    EXPECT_EQ(Global("__answers"), "a:yes b:no c:yes d:no notice ");
    EXPECT_TRUE(Holds("Dialogs.current == nil"));
}

// Tab in the lobby's question box marks the button it moved to, Shift+Tab the other one; a
// click shows no mark; the next box starts without one.
TEST_F(Interface, TheButtonTabMovedToInTheLobbysBoxIsMarked)
{
    constexpr int kEscape = 0x01, kTab = 0x0F, kShift = 0x2A;
    Run(kAskScript);
    Run(R"(
        local box = GetWindow("MessageBox")
        function __Marked()
            local marked = {}
            for _, name in ipairs({ "OK", "Cancel" }) do
                if box:FindChild(name):GetProperty("KeyboardFocus") == "true" then
                    marked[#marked + 1] = name
                end
            end
            return table.concat(marked, " ")
        end
        __Ask("a") __Ask("b")
    )");
    EXPECT_EQ(Global("__Marked()"), "");
    PressKey(kTab);
    EXPECT_EQ(Global("__Marked()"), "Cancel");
    PressKey(kTab, kShift);
    EXPECT_EQ(Global("__Marked()"), "OK");
    PressKey(kTab);
    PressKey(kEscape);  // the first box answered; the second has no mark
    EXPECT_EQ(Global("__answers"), "a:no ");
    EXPECT_EQ(Global("__Marked()"), "");
    // A click on the box's text takes the mark; Tab marks again; a click on 确定 answers.
    const auto clickOn = [&](const char* name) {
        Run(std::string("__l, __t, __r, __b = GetWindow('MessageBox'):FindChild('") + name + "'):GetScreenRect()");
        ClickAt((std::stof(Global("__l")) + std::stof(Global("__r"))) / 2,
                (std::stof(Global("__t")) + std::stof(Global("__b"))) / 2);
    };
    PressKey(kTab);
    EXPECT_EQ(Global("__Marked()"), "Cancel");
    clickOn("Text");
    EXPECT_EQ(Global("__Marked()"), "");
    PressKey(kTab);
    EXPECT_EQ(Global("__Marked()"), "OK");
    clickOn("OK");
    EXPECT_EQ(Global("__answers"), "a:no b:yes ");
    Run(R"(__Ask("c"))");
    EXPECT_EQ(Global("__Marked()"), "");
}

TEST_F(Interface, EveryHandlerRunsWithTypicalValuesWithoutAScriptError)
{
    ASSERT_TRUE(ScriptErrors().empty()) << "loading: " << LogText();
    // The events come from a room, as a room's would: its handlers draw it.
    const CFiringRoomScope room(RoomKey{10, 101});
    // The road of a user first, then every event.
    for (const char* event : {"LOAD_FINISHED", "LOGON_SUCCESS", "ADD_GAME_TYPE", "ADD_GAME_KIND", "GAME_KIND_FINISH",
                              "BANK_STATE"})
        Fire(event, TypicalValues().at(event));
    for (const auto& [event, values] : TypicalValues())
        Fire(event, values);
    // Panels open with the program's functions answering as with no server.
    for (const char* panel : {"Bank", "Shop", "Bag", "Trade", "Wheel", "Tasks", "Help", "SignIn", "Settings", "Face",
                              "Download"}) {
        Run(std::string("Ui.OpenPanel('") + panel + "')");
        EXPECT_TRUE(Holds(std::string("Ui.IsPanelOpen('") + panel + "')")) << panel;
    }
    for (int frame = 0; frame < 100; ++frame)
        Skarn::getTimerSys()->Update(0.05f);  // the timers' work: wheel, marquee, messages
    const std::vector<std::string> errors = ScriptErrors();
    EXPECT_TRUE(errors.empty()) << errors.size() << " errors, the first: " << errors.front();
}

TEST_F(Interface, EveryProgramFunctionTheScriptsCallExists)
{
    // Global names called in the scripts, less the functions each file defines itself.
    const std::regex call("(^|[^.:\\w])([A-Z][A-Za-z0-9_]*)\\s*\\(");
    const std::regex local("local\\s+function\\s+([A-Za-z0-9_]+)|local\\s+([A-Za-z0-9_]+)\\s*=");
    std::set<std::string> called;
    for (const auto& entry : fs::directory_iterator(fs::path(TARNWICK_SOURCE_DIR) / "data" / "Res" / "Lobby")) {
        if (entry.path().extension() != ".lua")
            continue;
        const std::string text = ReadFile(entry.path());
        std::set<std::string> locals;
        for (std::sregex_iterator it(text.begin(), text.end(), local), end; it != end; ++it)
            locals.insert((*it)[1].matched ? (*it)[1].str() : (*it)[2].str());
        for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it)
            if (locals.count((*it)[2].str()) == 0)
                called.insert((*it)[2].str());
    }
    ASSERT_GT(called.size(), 60u);
    for (const std::string& name : called)
        EXPECT_TRUE(Holds("type(" + name + ") == 'function'")) << name << " is called but not there";
}

TEST_F(Interface, AFailingHandlerIsLoggedAndTheLobbyRunsOn)
{
    Fire("LOGON_SUCCESS", "0");
    Run("RegisterEventHandler('CHAT_RECV_MSG', function() error('坏了') end)");
    Fire("CHAT_RECV_MSG", "'小明', '第一句', 2, 1");
    Fire("CHAT_RECV_MSG", "'小明', '第二句', 2, 1");
    EXPECT_NE(LogText().find("UI event CHAT_RECV_MSG"), std::string::npos) << LogText();
    Run("local list = GetWindow('ChatList'); __last = list:GetItemText(list:GetItemCount() - 1)");
    EXPECT_EQ(Global("__last"), "小明：第二句") << "the interface's own handler ran both times";
    Run("Ui.OpenPanel('Bank')");
    EXPECT_TRUE(Holds("Ui.IsPanelOpen('Bank')"));
}

// A gift is told once in a box (the lobby's own text); its receipt goes into the chat.
TEST_F(Interface, OneGiftIsOneBox)
{
    Fire("LOGON_SUCCESS", "0");
    const std::size_t before = RowCount("ChatList");
    Fire("SEND_GOLD_SUCCESS", "800001, '演示一号', 800002, '演示二号', 1000, '2026-12-13 20:05:00', 0, 7");
    Fire("BANK_OPERATE_SUCCESS", "4");
    Fire("SHOW_ERROR_STR", "10, '晶豆已经赠送给对方！'");
    EXPECT_EQ(Global("Dialogs.current and Dialogs.current.text or ''"), "晶豆已经赠送给对方！");
    EXPECT_TRUE(Holds("#Dialogs.queue == 0")) << "no second box waits";
    // The receipt, wider than the chat, goes on in the rows below: every row fits.
    bool fits = false;
    const std::string receipt = RowsFrom("ChatList", before, &fits);
    EXPECT_NE(receipt.find("演示二号（ID 800002）赠送了 1,000 晶豆，时间：2026-12-13 20:05:00"), std::string::npos) << receipt;
    EXPECT_GE(RowCount("ChatList") - before, 2u);
    EXPECT_TRUE(fits) << receipt;
}

// The status line says what the lobby connection does, and promises a reconnect only when
// one comes.
TEST_F(Interface, TheStatusLineTellsTheLobbyConnectionsState)
{
    Fire("LOGON_SUCCESS", "0");
    const struct {
        const char* values;
        const char* shown;
        bool dot;
    } cases[] = {
        {"1, -1", "正在连接大厅服务器…", false},
        {"1, 0", "正在连接大厅服务器…", false},
        {"3, 0", "大厅服务器已连接", true},
        {"2, 3", "与大厅服务器的连接已断开，正在重新连接…", false},
        {"2, 0", "与大厅服务器的连接已断开", false},
        {"4, 1", "大厅服务器已离线：您的帐号已在其他地方登录", false},
        {"4, 2", "大厅服务器已离线：游戏大厅版本过旧", false},
        {"4, 9", "大厅服务器已离线", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values);
        Fire("BANK_STATE", c.values);
        EXPECT_EQ(Global("GetWindow('StatusBar'):FindChild('Connection'):GetText()"), c.shown);
        EXPECT_EQ(Holds("GetWindow('StatusBar'):FindChild('ConnectionDot'):IsVisible()"), c.dot);
    }
    EXPECT_TRUE(ScriptErrors().empty()) << ScriptErrors().front();
}

TEST_F(Interface, TheBoardsStayAcrossLogOnsUntilTheLobbySendsNewOnes)
{
    // The lobby asks for a board again only minutes after the last time: the next user's
    // log-on keeps what the board showed.
    Fire("LOGON_SUCCESS", "0");
    Fire("RANK_BOARD_CLEAR", "1");
    Fire("GOLD_RANK_BOARD_ADD_ITEM", "800001, '1100000', '测试员'");
    Fire("LOGON_SUCCESS", "0");
    EXPECT_EQ(Global("Boards.lists[1]:GetRowCount()"), "1");
    EXPECT_EQ(Global("Boards.lists[1]:GetCell(0, 1)"), "测试员");
    Fire("RANK_BOARD_CLEAR", "1");
    Fire("GOLD_RANK_BOARD_ADD_ITEM", "800002, '55000', '演示二号'");
    EXPECT_EQ(Global("Boards.lists[1]:GetRowCount()"), "1");
    EXPECT_EQ(Global("Boards.lists[1]:GetCell(0, 1)"), "演示二号");
}

TEST_F(Interface, TextsFromServersAreShownAsTextNeverAsMarkup)
{
    // Markup that would colour the text or show an image instead, as a Lua long string.
    const std::string markup = "[colour='FFFF0000'][image='LobbyArt/Emblem']小明";
    const std::string text = "[=[" + markup + "]=]";
    Fire("LOGON_SUCCESS", "0");
    const std::size_t before = RowCount("ChatList");
    Fire("CHAT_RECV_MSG", text + ", " + text + ", 2, 1");
    EXPECT_EQ(RowsFrom("ChatList", before), markup + "：" + markup);
    Fire("SHOW_ERROR_STR", "0, " + text);
    EXPECT_TRUE(Holds("GetWindow('MessageBox/Text'):GetText() == " + text));
    EXPECT_EQ(Global("GetWindow('MessageBox/Text'):GetProperty('TextParsingEnabled')"), "false");
    Fire("UPDATE_USER_INFO", text + ", '1', '2', '3', 1, 0, 0, 1, 800001");
    EXPECT_EQ(Global("GetWindow('SelfPanel'):FindChild('Nickname'):GetProperty('TextParsingEnabled')"), "false");
    Fire("ADD_GAME_TYPE", text + ", 1, 1, 1");
    EXPECT_TRUE(Holds("GetWindow('GameTree'):GetTreeItemText(GameList.types[1].item) == " + text));
    // A room's rules, from the server, stand in a tooltip.
    EXPECT_EQ(Global("CreateWindow('Tarnwick/Tooltip', '__tip'):GetProperty('TextParsingEnabled')"), "false");
}

// Names and texts of other users that the lobby server sends (chat lines, nickname
// answers, big wins, wheel records, transfer receipts, gifts, boards), given as literal
// replies with ESC, CR, LF, BEL and a lead byte without its trail byte in every name,
// reach the screen as one clean line each.
TEST_F(Interface, OtherUsersNamesFromTheLobbyServerReachTheScreenClean)
{
    SelfUserRecord& self = GetSelfUserRecord();
    self.dwUserID = 10001;
    self.dwGameID = 800001;
    CopyWireText(self.szNickName, "演示一号", 32);
    Fire("LOGON_SUCCESS", "0");
    CLobbyService& service = CLobbyService::GetInstance();
    const std::string dirty = "\x1b[31m甲\r\n\x07乙\xB0";
    const std::string clean = "[31m甲乙";
    const auto reply = [&](std::uint16_t main, std::uint16_t sub, testsupport::WireLayout layout) {
        const CMD_Command command{main, sub};
        const auto size = static_cast<std::uint16_t>(layout.bytes.size());
        switch (main) {
        case 22: return service.OnItemMessage(command, layout.bytes.data(), size, nullptr);
        case 23: return service.OnBankMessage(command, layout.bytes.data(), size, nullptr);
        case 30: return service.OnSystemChatMessage(command, layout.bytes.data(), size, nullptr);
        default: return service.OnLuckyWheelMessage(command, layout.bytes.data(), size, nullptr);
        }
    };
    // 30/1: +0 sender's game id, +4 text length, +6 name length, +8 the name, then the text.
    const std::string text = "你好" + dirty;
    testsupport::WireLayout chat(8 + dirty.size() + text.size());
    chat.U32(0, 800009).U16(4, static_cast<std::uint16_t>(text.size())).U16(6, static_cast<std::uint16_t>(dirty.size()))
        .Text(8, dirty).Text(8 + dirty.size(), text);
    EXPECT_TRUE(reply(30, 1, chat));
    // 23/30: +0 game id, +4 the nickname; the transfer page asked for that game id.
    Run("GetWindow('Receiver'):SetText('800004')");
    testsupport::WireLayout nick(48);
    nick.U32(0, 800004).Text(4, dirty);
    EXPECT_TRUE(reply(23, 30, nick));
    // 30/4: +0 amount, +12 kind id, +14 server id, +16 the winner's name.
    testsupport::WireLayout big(48);
    big.I64(0, 50000).U16(12, 401).U16(14, 402).Text(16, dirty);
    EXPECT_TRUE(reply(30, 4, big));
    // 31/22: +8 winner's user id, +12 status, +16 gold, +20 ingots, +32 grade, +36 nickname.
    testsupport::WireLayout wheel(68);
    wheel.U32(8, 10077).U32(12, 1).U32(16, 300).U32(20, 7).I32(32, 3).Text(36, dirty);
    EXPECT_TRUE(reply(31, 22, wheel));
    // 23/31: +0 time, +8 amount, +16 sender, +20 receiver, +28 record id, +32 and +64 the
    // two nicknames.
    testsupport::WireLayout transfer(97);
    transfer.I64(0, 1709251200).I64(8, 1000).U32(16, 800001).U32(20, 800004).U32(28, 90).Text(32, dirty).Text(64, dirty);
    EXPECT_TRUE(reply(23, 31, transfer));
    // 30/651: +0 first value, +4 level, +8 name.
    testsupport::WireLayout level(40);
    level.U32(0, 3).I32(4, 27).Text(8, dirty);
    EXPECT_TRUE(reply(30, 651, level));
    // 22/636: +4 receiver's game id, +8 item id, +12 count, +16 the sender's name.
    testsupport::WireLayout gift(48);
    gift.U32(0, 800004).U32(4, 800001).U32(8, 60001).U32(12, 2).Text(16, dirty);
    EXPECT_TRUE(reply(22, 636, gift));

    // What the user sees, as the GUI holds it.
    Run("__shown = {}\n"
        "local function all(list) for i = 0, list:GetItemCount() - 1 do table.insert(__shown, list:GetItemText(i)) end end\n"
        "all(GetWindow('ChatList')); all(GetWindow('News')); all(GetWindow('WheelPanel/Records'))\n"
        "table.insert(__shown, GetWindow('ReceiverName'):GetText())\n"
        "table.insert(__shown, Boards.lists[0]:GetCell(0, 1))\n"
        "table.insert(__shown, Dialogs.current and Dialogs.current.text or '')\n"
        "__n = #__shown");
    const int count = std::stoi(Global("__n"));
    std::vector<std::string> shown;
    for (int i = 1; i <= count; ++i)
        shown.push_back(Global("__shown[" + std::to_string(i) + "]"));
    const auto cleanLine = [](const std::string& line) {
        for (std::size_t i = 0; i < line.size(); ++i) {
            const auto c = static_cast<unsigned char>(line[i]);
            if (c < 0x20 || c == 0x7F)
                return false;
            if (c >= 0x81 && c <= 0xFE) {
                const auto trail = i + 1 < line.size() ? static_cast<unsigned char>(line[i + 1]) : 0;
                if (trail < 0x40 || trail == 0x7F || trail == 0xFF)
                    return false;
                ++i;
            }
        }
        return true;
    };
    const std::vector<std::string> expected = {
        clean + "：你好" + clean,                                         // the chat line
        "【喜报】" + clean + "大发神威，一把赢了50000晶豆！",               // the big win
        "赠送回执：演示一号 向 " + clean + "（ID 800004）赠送了 1,000 晶豆",  // the receipt
        clean + " 赠送给您 2 个 [玫瑰花]，已放入背包。",                   // the gift
        "  " + clean + " 获得 7元宝",                                     // the news
        clean + " 获得 300晶豆、7元宝",                                    // the wheel's records
    };
    for (const std::string& line : shown)
        EXPECT_TRUE(cleanLine(line)) << line;
    for (const std::string& part : expected)
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                                [&](const std::string& line) { return line.find(part) != std::string::npos; }))
            << part;
    EXPECT_NE(std::find(shown.begin(), shown.end(), clean), shown.end()) << "the receiver's name, the board's entry";
    EXPECT_EQ(service.GetChatUserName(800009), clean);
    EXPECT_EQ(service.GetChatUserName(800004), clean);
}

// Showing one game's rooms forgets only that game's rooms: another game can be chosen in the
// tree afterwards, and the matches are still known (a double click enters them).
TEST_F(Interface, AfterOneGamesRoomsAnotherGameAndTheMatchesCanBeChosen)
{
    Fire("LOGON_SUCCESS", "0");
    Fire("ADD_GAME_TYPE", "'休闲游戏', 1, 1, 2");
    Fire("ADD_GAME_KIND", "'斗地主', 10, 1, 128, false, 1");
    Fire("ADD_GAME_KIND", "'五子棋', 11, 2, 5, false, 1");
    Fire("GAME_KIND_FINISH", "");
    // The matches as the program lists them while the game list finishes.
    Run("GameList.listing, GameList.group = 'matches', GameList.matches");
    Fire("BEGIN_MATCH_SERVER_ITEM", "'斗地主', 10");
    Fire("ADD_MATCH_SERVER_ITEM", "0, 10, '每日斗地主赛', 3, '每晚八点开赛', 1, '每天 20:00—21:30', 305, 1");
    Run("GameList.listing = nil");
    Run(R"(
        __match = nil
        for id, node in pairs(GameList.nodes) do
            if node.kind == 'match' then __match = id end
        end
    )");
    ASSERT_TRUE(Holds("__match ~= nil"));

    const char* const games[] = {"10", "11", "10"};
    for (const char* game : games) {
        SCOPED_TRACE(game);
        Run(std::string("GetWindow('GameTree'):SetSelectedTreeItem(GameList.games[") + game + "].item)");
        EXPECT_EQ(Global("GameList.shown"), game);
        EXPECT_TRUE(Holds("GameList.nodes[GameList.games[10].item].kindId == 10"));
        EXPECT_TRUE(Holds("GameList.nodes[GameList.games[11].item].kindId == 11"));
        EXPECT_TRUE(Holds("GameList.nodes[GameList.matches].kind == 'matches'"));
        EXPECT_TRUE(Holds("GameList.nodes[__match].kind == 'match' and GameList.nodes[__match].serverId == 3"));
    }
    EXPECT_TRUE(ScriptErrors().empty()) << ScriptErrors().front();
}

// Two rooms at once: each room's events draw its own tables and users, the tabs follow the
// rooms, and a closed room's tab goes (another room or the lobby comes forward).
TEST_F(Interface, EachOpenRoomKeepsItsOwnTablesUsersAndTab)
{
    Fire("LOGON_SUCCESS", "0");
    {
        const CFiringRoomScope room(RoomKey{10, 101});
        Fire("SHOW_ROOM_TABLES", "30, 10, 101, '斗地主新手1', 0, 3");
        Fire("TABLE_STATUS_CHANGE", "13, true, 0, true, 3, 0");
        Fire("ROOM_USER_COME", "'小明', 13, 1, 3, 2, '', 0, false, 1");
        Fire("ADD_USER_ITEM", "'小明', 7, '1000', 3, 13, 1, '贫农', false");
        Fire("ADD_USER_ITEM", "'阿强', 8, '250000', 3, -1, 1, '贫农', false");
    }
    EXPECT_EQ(Global("Room.shown"), std::to_string(10 * 65536 + 101));
    EXPECT_EQ(Global("GetWindow('RoomTab1'):GetText()"), "斗地主新手1");
    EXPECT_FALSE(Holds("GetWindow('RoomTab2'):IsVisible()"));
    EXPECT_EQ(Global("GetWindow('TablePage'):GetText()"), "1 / 3");
    // Table 13 is the second of the second page.
    Run("GetWindow('TableNext'):Show(); Room.rooms[Room.shown].tablePage = 1; Room.DrawTables()");
    EXPECT_EQ(Global("GetWindow('Tables'):GetChild('Tile2/Board/Name'):GetText()"), "第 14 桌");
    EXPECT_EQ(Global("GetWindow('Tables'):GetChild('Tile2/Board/State'):GetText()"), "已加锁 · 游戏中");
    EXPECT_EQ(Global("GetWindow('Tables'):GetChild('Tile2/Seat1'):GetText()"), "小明");
    EXPECT_EQ(Global("GetWindow('Tables'):GetChild('Tile2/Seat0'):GetText()"), "空位");
    EXPECT_FALSE(Holds("GetWindow('Tables'):GetChild('Tile2/Seat3'):IsVisible()")) << "three chairs a table";
    // The users, the richest first; a click on the name's title sorts by name.
    Run("Room.DrawUsers()");
    EXPECT_EQ(Global("GetWindow('RoomUsers'):GetRowCount()"), "2");
    EXPECT_EQ(Global("GetWindow('RoomUsers'):GetCell(0, 0)"), "阿强");
    EXPECT_EQ(Global("GetWindow('RoomUsers'):GetCell(0, 2)"), "250,000");
    EXPECT_EQ(Global("GetWindow('RoomUsers'):GetCell(1, 4)"), "14");
    Run("Room.rooms[Room.shown].sortColumn = 1; Room.DrawUsers()");
    EXPECT_EQ(Global("GetWindow('RoomUsers'):GetCell(0, 0)"), "阿强");
    Run("Room.rooms[Room.shown].reversed = true; Room.DrawUsers()");
    EXPECT_EQ(Global("GetWindow('RoomUsers'):GetCell(0, 0)"), "小明");

    {
        // A second room: its own tables; the first keeps its own.
        const CFiringRoomScope room(RoomKey{20, 101});
        Fire("SHOW_ROOM_TABLES", "4, 20, 101, '象棋1', 0, 2");
        Fire("ROOM_USER_COME", "'老王', 0, 0, 3, 2, '', 0, false, 1");
    }
    EXPECT_EQ(Global("Room.shown"), std::to_string(20 * 65536 + 101));
    EXPECT_EQ(Global("GetWindow('RoomTab2'):GetText()"), "象棋1");
    EXPECT_EQ(Global("GetWindow('Tables'):GetChild('Tile1/Seat0'):GetText()"), "老王");
    EXPECT_EQ(Global("GetWindow('RoomUsers'):GetRowCount()"), "0");
    Run("Room.Show(" + std::to_string(10 * 65536 + 101) + ")");
    EXPECT_EQ(Global("GetWindow('Tables'):GetChild('Tile2/Seat1'):GetText()"), "小明");
    EXPECT_EQ(Global("Room.rooms[" + std::to_string(20 * 65536 + 101) + "].tables[0].seats[0].name"), "老王");

    // A room's events outside any room are not taken for the shown room's.
    Fire("ROOM_USER_COME", "'路人', 13, 0, 3, 2, '', 0, false, 1");
    EXPECT_EQ(Global("GetWindow('Tables'):GetChild('Tile2/Seat0'):GetText()"), "空位");

    // The shown room closes: the other one comes forward; the last one closes: the lobby.
    Fire("CLOSE_ROOM", "10, 101");
    EXPECT_EQ(Global("Room.shown"), std::to_string(20 * 65536 + 101));
    EXPECT_EQ(Global("GetWindow('RoomTab1'):GetText()"), "象棋1");
    EXPECT_FALSE(Holds("GetWindow('RoomTab2'):IsVisible()"));
    Fire("CLOSE_ROOM", "20, 101");
    EXPECT_EQ(Global("Room.shown"), "nil");
    EXPECT_FALSE(Holds("GetWindow('RoomScreen'):IsVisible()"));
    EXPECT_FALSE(Holds("GetWindow('RoomTab1'):IsVisible()"));
    EXPECT_TRUE(ScriptErrors().empty()) << ScriptErrors().front();
}

// A locked table asks its password in the room's own dialog (tests/room/dialogs has it); the
// question of a room that lost its connection leaves that room when answered yes.
TEST_F(Interface, ALockedTableAsksItsPasswordAndARoomsQuestionActsOnThatRoom)
{
    Fire("LOGON_SUCCESS", "0");
    RecordCalls("AskTablePassword, CloseRoom");
    Fire("SHOW_PASS_DLG", "10, 101, 2, 1, true");
    EXPECT_EQ(Global("__calls[1]"), "AskTablePassword 10 101 2 1 true");
    EXPECT_EQ(Global("GetWindow('TablePassword')"), "nil") << "no box of the script's own";

    {
        const CFiringRoomScope room(RoomKey{10, 101});
        Fire("MESSAGE_BOX", "'ROOM_OFFLINE', false");
    }
    EXPECT_TRUE(Holds("GetWindow('MessageBox/Text'):GetText() == Dialogs.keyTexts.ROOM_OFFLINE"));
    Click("MessageBox/OK");
    EXPECT_EQ(Global("__calls[2]"), "CloseRoom 10 101 false");
    EXPECT_TRUE(ScriptErrors().empty()) << ScriptErrors().front();
}

// A room that lost its server: the question once at a time, the tab and note say so, the
// room connects again when the lobby's connection is back or the room is entered again,
// and its log-on success clears the marks.
// A form that opens for typing has the keyboard in its first box: what is typed at once goes
// there. Escape closes a lobby panel (as its ×) and cancels the log-on's progress (as its 取消).
TEST_F(Interface, FormsOpenReadyForTypingAndEscapeClosesThem)
{
    constexpr int kEscape = 0x01;
    Fire("LOGON_SUCCESS", "0");
    for (int round = 0; round < 2; ++round) {
        Click("OpenBank");
        ASSERT_TRUE(Holds("Ui.IsPanelOpen('Bank')"));
        EXPECT_TRUE(HasKeyboard(Skarn::getWindowSys()->GetWindow("BankPanel")->GetGrandChild("Amount")));
        Skarn::InputSys::Instance().InjectChar('7');
        EXPECT_EQ(Global("GetWindow('BankPanel'):FindChild('SaveTab'):FindChild('Amount'):GetText()"), "7");
        PressKey(kEscape);
        EXPECT_FALSE(Holds("Ui.IsPanelOpen('Bank')")) << "Escape closes the bank";
    }
    // A page of the bank's tabs turned to, and the settings' security page the lobby opens:
    // each has the keyboard in its first box.
    Click("OpenBank");
    Run("GetWindow('BankPanel'):FindChild('Tabs'):SetSelectedTab(1)");
    EXPECT_TRUE(HasKeyboard(Skarn::getWindowSys()->GetWindow("BankPanel")->GetGrandChild("Receiver")));
    PressKey(kEscape);
    Fire("SHOW_BIND_WINDOW", "1");
    EXPECT_TRUE(HasKeyboard(Skarn::getWindowSys()->GetWindow("SettingsPanel")->GetGrandChild("Old")));
    PressKey(kEscape);
    EXPECT_FALSE(Holds("Ui.IsPanelOpen('Settings')"));
    // Every lobby panel closes so.
    for (const char* panel : {"Shop", "Bag", "Trade", "Wheel", "Tasks", "Help", "Settings", "Face", "SignIn", "Download"}) {
        Run(std::string("Ui.OpenPanel('") + panel + "')");
        ASSERT_TRUE(Holds(std::string("Ui.IsPanelOpen('") + panel + "')")) << panel;
        PressKey(kEscape);
        EXPECT_FALSE(Holds(std::string("Ui.IsPanelOpen('") + panel + "')")) << panel;
    }
    // The registration card, opened from the log-on card: its first box, twice.
    Run("Logon.Show()");
    for (int round = 0; round < 2; ++round) {
        Click("LogonScreen/Logon/Register");
        EXPECT_TRUE(HasKeyboard(Skarn::getWindowSys()->GetWindow("LogonScreen/Register/Account"))) << round;
        Click("LogonScreen/Register/Back");
    }
    // The log-on's progress: Escape is its 取消; a progress without one ignores it.
    RecordCalls("CancelLogonConnect");
    Fire("START_STATUS_PROGRESS", "'正在验证用户登录信息', 0, true");
    PressKey(kEscape);
    EXPECT_EQ(Global("table.concat(__calls, ';')"), "CancelLogonConnect");
    Fire("STOP_STATUS_PROGRESS", "");
    Fire("START_STATUS_PROGRESS", "'正在读取游戏列表', 0, false");
    PressKey(kEscape);
    EXPECT_EQ(Global("table.concat(__calls, ';')"), "CancelLogonConnect");
    EXPECT_TRUE(Holds("GetWindow('StatusProgress'):IsVisible()"));
    Fire("STOP_STATUS_PROGRESS", "");
    EXPECT_TRUE(ScriptErrors().empty()) << ScriptErrors().front();
}

// The room's note fits its place: the lost connection's note whole, a longer note cut with
// "…" and whole in its tooltip, and whole again in a wider frame.
TEST_F(Interface, TheRoomsNoteFitsItsPlace)
{
    Fire("LOGON_SUCCESS", "0");
    const auto inRoom = [this](const char* event, const char* values) {
        const CFiringRoomScope room(RoomKey{10, 101});
        Fire(event, values);
    };
    inRoom("SHOW_ROOM_TABLES", "30, 10, 101, '斗地主新手1', 0, 3");
    inRoom("MESSAGE_BOX", "'ROOM_OFFLINE', false");
    Click("MessageBox/Cancel");
    const auto fits = [] {
        Skarn::Window* note = Skarn::getWindowSys()->GetWindow("RoomNote");
        CEGUI::Window* window = note->GetCEGUIWindow();
        return window->getFont()->getTextExtent(window->getText()) <= window->getUnclippedInnerRect().get().getWidth();
    };
    EXPECT_EQ(Global("GetWindow('RoomNote'):GetText()"), "与房间服务器的连接已中断，恢复后自动重连");
    EXPECT_TRUE(fits());
    EXPECT_EQ(Global("GetWindow('RoomNote'):GetProperty('TooltipText')"), "");
    const std::string longNote = "第 12 桌 3号位已有玩家：一个名字非常非常非常长的玩家，再加上一句很长的说明文字";
    Run("local room = Room.ShownRoom() room.offlineNote = nil room.hint = '" + longNote + "' Room.ShowNote(room)");
    const std::string shown = Global("GetWindow('RoomNote'):GetText()");
    EXPECT_LT(shown.size(), longNote.size());
    const std::string ellipsis = "…";
    EXPECT_EQ(shown.substr(shown.size() - ellipsis.size()), ellipsis);
    EXPECT_TRUE(fits()) << shown;
    EXPECT_EQ(Global("GetWindow('RoomNote'):GetProperty('TooltipText')"), longNote);
    EXPECT_TRUE(ScriptErrors().empty()) << ScriptErrors().front();
}

TEST_F(Interface, ARoomThatLostItsServerSaysSoAsksOnceAndConnectsAgain)
{
    Fire("LOGON_SUCCESS", "0");
    RecordCalls("CloseRoom, ReConnectGameServer");
    const auto inRoom = [this](const char* event, const char* values) {
        const CFiringRoomScope room(RoomKey{10, 101});
        Fire(event, values);
    };
    inRoom("SHOW_ROOM_TABLES", "30, 10, 101, '斗地主新手1', 0, 3");
    inRoom("MESSAGE_BOX", "'ROOM_OFFLINE', false");
    inRoom("MESSAGE_BOX", "'ROOM_OFFLINE', false");  // a seat clicked while the question is up
    EXPECT_TRUE(Holds("GetWindow('MessageBox/Text'):GetText() == Dialogs.keyTexts.ROOM_OFFLINE"));
    EXPECT_EQ(Global("#Dialogs.queue"), "0") << "one question";
    EXPECT_EQ(Global("GetWindow('RoomTab1'):GetText()"), "斗地主新手1（已断开）");
    EXPECT_NE(Global("GetWindow('RoomNote'):GetText()").find("连接已中断"), std::string::npos);
    Click("MessageBox/Cancel");
    EXPECT_EQ(Global("#__calls"), "0") << "the room is kept";
    inRoom("MESSAGE_BOX", "'ROOM_OFFLINE', false");  // asked again once answered
    EXPECT_TRUE(Holds("GetWindow('MessageBox'):IsVisible()"));
    Click("MessageBox/Cancel");

    Fire("BANK_STATE", "2, 3");
    EXPECT_EQ(Global("#__calls"), "0");
    Fire("BANK_STATE", "3, 0");
    Fire("BANK_STATE", "3, 0");  // once while it connects
    Fire("ACTIVE_GAME_ROOM", "10, 101, false");
    EXPECT_EQ(Global("table.concat(__calls, ';')"), "ReConnectGameServer 10 101");
    EXPECT_NE(Global("GetWindow('RoomNote'):GetText()").find("正在重新连接"), std::string::npos);
    inRoom("LOGON_ROOM_SUCCESS", "false, '斗地主', '斗地主新手1'");
    EXPECT_EQ(Global("GetWindow('RoomTab1'):GetText()"), "斗地主新手1");
    EXPECT_EQ(Global("GetWindow('RoomNote'):GetText()").find("连接"), std::string::npos);
    // A room entered again from the room list while it is offline connects again too.
    inRoom("MESSAGE_BOX", "'ROOM_OFFLINE', false");
    Click("MessageBox/Cancel");
    Fire("ACTIVE_GAME_ROOM", "10, 101, false");
    EXPECT_EQ(Global("table.concat(__calls, ';')"), "ReConnectGameServer 10 101;ReConnectGameServer 10 101");
    EXPECT_TRUE(ScriptErrors().empty()) << ScriptErrors().front();
}

// A box whose cause has gone goes with it. The room regained while its question is up takes
// the question down unanswered (its yes would close a working room); the lobby's notice of
// the same outage is not told beside the room's question, and one still waiting goes when
// the lobby's connection is back. While any box waits the program's dialogs stand aside.
TEST_F(Interface, ABoxWhoseCauseHasGoneGoesWithIt)
{
    Fire("LOGON_SUCCESS", "0");
    Fire("BANK_STATE", "3, 0");
    RecordCalls("CloseRoom, ReConnectGameServer, StepDialogsAside");
    const auto inRoom = [this](const char* event, const char* values) {
        const CFiringRoomScope room(RoomKey{10, 101});
        Fire(event, values);
    };
    const std::string boxText = "GetWindow('MessageBox/Text'):GetText()";
    inRoom("SHOW_ROOM_TABLES", "30, 10, 101, '斗地主新手1', 0, 3");

    // The lobby's outage is told first; the room's question then tells it.
    Fire("BANK_STATE", "2, 0");
    Fire("SHOW_ERROR_STR", "10, '服务器拒绝了连接', 'lobby-down'");
    EXPECT_EQ(Global(boxText), "服务器拒绝了连接");
    inRoom("MESSAGE_BOX", "'ROOM_OFFLINE', false");
    EXPECT_TRUE(Holds(boxText + " == Dialogs.keyTexts.ROOM_OFFLINE"));
    EXPECT_EQ(Global("#Dialogs.queue"), "0");
    Fire("SHOW_ERROR_STR", "10, '服务器拒绝了连接', 'lobby-down'");
    EXPECT_EQ(Global("#Dialogs.queue"), "0") << "told by the room's question";

    // Both come back while the question is up: it goes unanswered, the room stays.
    Fire("BANK_STATE", "3, 0");
    inRoom("LOGON_ROOM_SUCCESS", "false, '斗地主', '斗地主新手1'");
    EXPECT_FALSE(Holds("GetWindow('MessageBox'):IsVisible()"));
    EXPECT_EQ(Global("table.concat(__calls, ';')"),
              "StepDialogsAside true;StepDialogsAside true;ReConnectGameServer 10 101;StepDialogsAside false");
    EXPECT_EQ(Global("GetWindow('RoomTab1'):GetText()"), "斗地主新手1");

    // Kept (取消), the room's outage still tells the lobby's; a notice that waited behind
    // another box while the lobby was down goes when the lobby is back.
    Run("__calls = {}");
    inRoom("MESSAGE_BOX", "'ROOM_OFFLINE', false");
    Click("MessageBox/Cancel");
    Fire("BANK_STATE", "2, 0");
    Fire("SHOW_ERROR_STR", "10, '服务器拒绝了连接', 'lobby-down'");
    EXPECT_FALSE(Holds("GetWindow('MessageBox'):IsVisible()"));
    inRoom("LOGON_ROOM_SUCCESS", "false, '斗地主', '斗地主新手1'");
    Fire("MESSAGE_BOX", "'EMPTY_ACCOUNT', false");
    Fire("SHOW_ERROR_STR", "10, '服务器拒绝了连接', 'lobby-down'");
    Fire("SHOW_ERROR_STR", "10, '与大厅服务器的连接中断，转盘已停止，请重新开始！'");  // still true when back
    EXPECT_EQ(Global("#Dialogs.queue"), "2");
    Fire("BANK_STATE", "3, 0");
    EXPECT_EQ(Global("#Dialogs.queue"), "1");
    EXPECT_EQ(Global("Dialogs.queue[1].text"), "与大厅服务器的连接中断，转盘已停止，请重新开始！");
    Click("MessageBox/OK");
    Click("MessageBox/OK");
    EXPECT_FALSE(Holds("GetWindow('MessageBox'):IsVisible()"));
    EXPECT_EQ(Global("table.concat(__calls, ';')"),
              "StepDialogsAside true;StepDialogsAside false;StepDialogsAside true;StepDialogsAside true;"
              "StepDialogsAside false");

    // The room closed while its question is up (the end of a sign-in closes every room): the
    // question goes unanswered, and what waited behind it shows.
    Run("__calls = {}");
    inRoom("MESSAGE_BOX", "'ROOM_OFFLINE', false");
    Fire("SHOW_ERROR_STR", "0, '游戏大厅版本过旧，请安装新版本的游戏大厅后再登录！'");
    EXPECT_TRUE(Holds(boxText + " == Dialogs.keyTexts.ROOM_OFFLINE"));
    Fire("CLOSE_ROOM", "10, 101");
    EXPECT_EQ(Global(boxText), "游戏大厅版本过旧，请安装新版本的游戏大厅后再登录！");
    Click("MessageBox/OK");
    EXPECT_EQ(Global("table.concat(__calls, ';')").find("CloseRoom"), std::string::npos) << "not answered";
    EXPECT_TRUE(ScriptErrors().empty()) << ScriptErrors().front();
}

// What a user typed goes with the sign-in: the next account finds the lobby's boxes as the
// start left them (the chat's unsent line, the bank's transfer and the nickname looked up
// for it, the settings' protection question, answer and signature, the shop's gift
// receiver), a box's own default (the shop's count) back in place.
TEST_F(Interface, WhatAUserTypedGoesWithTheSignIn)
{
    Fire("LOGON_SUCCESS", "0");
    // Typed as the user types: the box clicked, then the keys.
    const auto typeInto = [this](const char* name, const std::string& text) {
        Click(name);
        ASSERT_TRUE(HasKeyboard(Skarn::getWindowSys()->GetWindow(name))) << name;
        Skarn::InputSys::Instance().InjectKeyDown(0xCF, 0);  // End
        for (char c : text)
            Skarn::InputSys::Instance().InjectChar(static_cast<unsigned char>(c));
    };
    const auto text = [this](const char* panel, const char* name) {
        return Global(std::string("GetWindow('") + panel + "'):FindChild('" + name + "'):GetText()");
    };
    typeInto("ChatInput", "unsent words");
    Click("OpenBank");
    Run("GetWindow('BankPanel'):FindChild('Tabs'):SetSelectedTab(1)");
    typeInto("Receiver", "800002");
    Fire("UPDATE_SEND_GOLD_NICK", "800002, '演示二号'");
    ASSERT_EQ(text("BankPanel", "ReceiverName"), "演示二号");
    Click("OpenSettings");
    Run("GetWindow('SettingsPanel'):FindChild('Tabs'):SetSelectedTab(1)");
    typeInto("Question", "pet");
    typeInto("Answer", "rex");
    Run("GetWindow('SettingsPanel'):FindChild('Tabs'):SetSelectedTab(2)");
    typeInto("Signature", "mine");
    Run("Items.OpenShop(12005)");
    typeInto("Gift", "800003");
    typeInto("Count", "5");
    ASSERT_EQ(text("LobbyScreen", "ChatInput"), "unsent words");
    ASSERT_EQ(text("SettingsPanel", "Answer"), "rex");
    ASSERT_EQ(text("ShopPanel", "Count"), "15");

    Fire("BACK_TO_RELOGON", "");
    Fire("LOGON_SUCCESS", "0");
    EXPECT_EQ(text("LobbyScreen", "ChatInput"), "");
    Click("OpenBank");
    EXPECT_EQ(text("BankPanel", "Receiver"), "");
    EXPECT_EQ(text("BankPanel", "ReceiverName"), "");
    for (const char* name : {"Question", "Answer", "Signature"})
        EXPECT_EQ(text("SettingsPanel", name), "") << name;
    EXPECT_EQ(text("ShopPanel", "Gift"), "");
    EXPECT_EQ(text("ShopPanel", "Count"), "1");
    // A combo box keeps the item chosen in it, shown in its edit part.
    EXPECT_EQ(text("BagPanel", "Hours"), "24 小时");
    EXPECT_EQ(Global("GetWindow('BagPanel'):FindChild('Hours'):GetSelectedIndex()"), "1");
    EXPECT_TRUE(ScriptErrors().empty()) << ScriptErrors().front();
}

// A match room shows its match instead of tables: the applications, the awards by place,
// and buttons that follow whether the user has applied.
TEST_F(Interface, AMatchRoomShowsItsMatchInPlaceOfTables)
{
    Fire("LOGON_SUCCESS", "0");
    Run("GetResourceDirectory = function() return 'LandVD.exe', true end");
    {
        const CFiringRoomScope room(RoomKey{10, 3});
        Fire("SHOW_ROOM_TABLES", "30, 10, 3, '每日斗地主赛', 0, 3");
        Fire("UPDATE_MATTCH_APPLY_COUNT", "12, 64");
        Fire("DELETE_MATCH_AWARD", "0");
        Fire("ADD_MATCH_AWARD", "1, 5000");
        Fire("ADD_MATCH_AWARD", "2, 2000");
    }
    EXPECT_TRUE(Holds("GetWindow('MatchPanel'):IsVisible()"));
    EXPECT_FALSE(Holds("GetWindow('TablesPanel'):IsVisible()"));
    EXPECT_EQ(Global("GetWindow('MatchCount'):GetText()"), "报名人数：12 / 64");
    EXPECT_EQ(Global("GetWindow('MatchAwards'):GetRowCount()"), "2");
    EXPECT_EQ(Global("GetWindow('MatchAwards'):GetCell(0, 1)"), "5,000");
    EXPECT_TRUE(Holds("GetWindow('MatchApply'):IsEnabled() and not GetWindow('MatchCancel'):IsEnabled()"));
    {
        const CFiringRoomScope room(RoomKey{10, 3});
        Fire("MATTCH_APPLY_RESULT", "1");
    }
    EXPECT_EQ(Global("GetWindow('MatchState'):GetText()"), "已报名，请等待比赛开始");
    EXPECT_TRUE(Holds("not GetWindow('MatchApply'):IsEnabled() and GetWindow('MatchCancel'):IsEnabled()"));
    {
        const CFiringRoomScope room(RoomKey{10, 3});
        Fire("DELETE_MATCH_AWARD", "0");
        Fire("MATTCH_START", "true");
    }
    EXPECT_EQ(Global("GetWindow('MatchState'):GetText()"), "比赛进行中");
    EXPECT_EQ(Global("GetWindow('MatchAwards'):GetRowCount()"), "0");
    EXPECT_TRUE(ScriptErrors().empty()) << ScriptErrors().front();
}

// A room's chat lines go to that room's chat, not to the lobby's nor another room's; a
// line typed goes to the room, or as a whisper to the user chosen in the list.
TEST_F(Interface, ARoomsChatLinesStayInThatRoomAndWhispersGoToTheChosenUser)
{
    Fire("LOGON_SUCCESS", "0");
    RecordCalls("SendRoomGMCommand, SendRoomChatPacket");
    Run(R"(
        GetRoomUserState = function(handle) return 10, 101, -1, -1, 1, false, handle * 100 end
    )");
    Run("__lobbyLines = GetWindow('ChatList'):GetItemCount()");
    {
        const CFiringRoomScope room(RoomKey{20, 101});
        Fire("SHOW_ROOM_TABLES", "4, 20, 101, '象棋1', 0, 2");
        Fire("CHAT_RECV_MSG", "'', '欢迎来到象棋1', 4");
    }
    {
        const CFiringRoomScope room(RoomKey{10, 101});
        Fire("SHOW_ROOM_TABLES", "30, 10, 101, '斗地主新手1', 0, 3");
        Fire("ADD_USER_ITEM", "'阿强', 8, '250000', 3, -1, 1, '贫农', false");
        Fire("CHAT_RECV_MSG", "'阿强', '大家好', 2, 200000008");
    }
    EXPECT_TRUE(Holds("GetWindow('ChatList'):GetItemCount() == __lobbyLines")) << "no room line in the lobby's chat";
    EXPECT_EQ(Global("GetWindow('RoomChatList'):GetItemCount()"), "1");
    EXPECT_EQ(Global("GetWindow('RoomChatList'):GetItemText(0)"), "阿强：大家好");
    Run("Room.Show(" + std::to_string(20 * 65536 + 101) + ")");
    EXPECT_EQ(Global("GetWindow('RoomChatList'):GetItemText(0)"), "欢迎来到象棋1");
    Run("Room.Show(" + std::to_string(10 * 65536 + 101) + ")");

    Run("GetWindow('RoomChatInput'):SetText('你好')");
    Click("RoomSend");
    // Ticked with nobody chosen: the user is told and the line stays.
    Run("GetWindow('Whisper'):SetSelected(true)");
    Run("GetWindow('RoomChatInput'):SetText('给谁')");
    Click("RoomSend");
    EXPECT_EQ(Global("GetWindow('RoomChatInput'):GetText()"), "给谁");
    EXPECT_EQ(Global("__calls[2]"), "nil");
    Click("MessageBox/OK");
    // A user chosen in the list: the box names the user, and the choice outlives the list's
    // drawing again.
    Run("Room.DrawUsers(); GetWindow('RoomUsers'):SetSelectedRow(0)");
    EXPECT_EQ(Global("GetWindow('Whisper'):GetText()"), "悄悄话：对 阿强 说");
    Run("Room.DrawUsers()");
    EXPECT_EQ(Global("GetWindow('RoomUsers'):GetSelectedRow()"), "0");
    Run("GetWindow('RoomChatInput'):SetText('悄悄的')");
    Click("RoomSend");
    EXPECT_EQ(Global("__calls[1]"), "SendRoomGMCommand 10 101 你好");
    EXPECT_EQ(Global("__calls[2]"), "SendRoomChatPacket 10 101 800 悄悄的");
    // The chat partner of the user menu comes before the list's choice, until it is ended.
    Run("RoomChat.SetPartner(Room.rooms[Room.shown], 9, 900, '阿珍')");
    EXPECT_EQ(Global("GetWindow('Whisper'):GetText()"), "悄悄话：对 阿珍 说");
    EXPECT_TRUE(Holds("GetWindow('Whisper'):IsSelected()"));
    Run("GetWindow('RoomChatInput'):SetText('找你')");
    Click("RoomSend");
    EXPECT_EQ(Global("GetWindow('RoomChatInput'):GetText()"), "找你") << "阿珍 is not in the room";
    Click("MessageBox/OK");
    Run("RoomChat.SetPartner(Room.rooms[Room.shown], nil)");
    EXPECT_EQ(Global("GetWindow('Whisper'):GetText()"), "悄悄话：对 阿强 说");
    // A box that meets its limit says so when one more character is typed; the note leaves
    // the keyboard in the box, the typing past the limit is refused, and Return sends the
    // line's first 120 characters. Then a line typed without a click goes out too; twice.
    constexpr int kReturn = 0x1C;
    Skarn::Window* input = Skarn::getWindowSys()->GetWindow("RoomChatInput");
    RecordCalls("SendRoomGMCommand, SendRoomChatPacket");
    Run("GetWindow('Whisper'):SetSelected(false)");
    for (int round = 1; round <= 2; ++round) {
        const std::string tag = "r" + std::to_string(round) + ":";
        Run("GetWindow('RoomChatInput'):SetText('" + tag + "' .. string.rep('x', 116))");
        if (round == 1)
            Click("RoomChatInput");  // the second round types on without a click
        ASSERT_TRUE(HasKeyboard(input));
        Run("GetWindow('RoomChatInput'):SetProperty('CaretIndex', '119')");
        Skarn::InputSys::Instance().InjectChar('y');
        EXPECT_FALSE(Holds("GetWindow('InputLimitNote'):IsVisible()")) << "full, but nothing went beyond it";
        for (char c : std::string("zzzzz"))
            Skarn::InputSys::Instance().InjectChar(static_cast<unsigned char>(c));
        EXPECT_EQ(Global("GetWindow('RoomChatInput'):GetText()"), tag + std::string(116, 'x') + "y");
        EXPECT_TRUE(Holds("GetWindow('InputLimitNote'):IsVisible()"));
        EXPECT_EQ(Global("GetWindow('InputLimitText'):GetText()"), "最多可输入 120 个字");
        EXPECT_TRUE(HasKeyboard(input)) << "round " << round << ": the note took the keyboard";
        PressKey(kReturn);
        EXPECT_EQ(Global("__calls[#__calls]"), "SendRoomGMCommand 10 101 " + tag + std::string(116, 'x') + "y");
        for (char c : std::string("more"))
            Skarn::InputSys::Instance().InjectChar(static_cast<unsigned char>(c));
        PressKey(kReturn);
        EXPECT_EQ(Global("__calls[#__calls]"), "SendRoomGMCommand 10 101 more");
        EXPECT_TRUE(HasKeyboard(input));
        Skarn::getTimerSys()->Update(2.1f);
        EXPECT_FALSE(Holds("GetWindow('InputLimitNote'):IsVisible()")) << "the note goes after two seconds";
    }

    // A line wider than the chat goes on in the rows below it, whole.
    const std::string wide = "请注意，这是游戏练习房间，系统赠送你10模拟晶豆，祝您游戏愉快！";
    Run("__before = GetWindow('RoomChatList'):GetItemCount()");
    {
        const CFiringRoomScope room(RoomKey{10, 101});
        Fire("CHAT_RECV_MSG", "'', '" + wide + "', 4");
    }
    Run("__rows = {} for i = __before, GetWindow('RoomChatList'):GetItemCount() - 1 do "
        "table.insert(__rows, GetWindow('RoomChatList'):GetItemText(i)) end");
    EXPECT_TRUE(Holds("#__rows >= 2")) << Global("#__rows");
    EXPECT_EQ(Global("table.concat(__rows)"), wide);
    // Rows are cut between characters, of two bytes and of four.
    EXPECT_TRUE(Holds("(function() for _, row in ipairs(Ui.Wrap(string.rep('\\129\\48\\129\\48', 9), 50)) do "
                      "if #row % 4 ~= 0 then return false end end return true end)()"));
    EXPECT_TRUE(Holds("(function() local rows = Ui.Wrap(string.rep('中a', 9), 40) "
                      "for _, row in ipairs(rows) do if #string.gsub(row, '[^\\129-\\254]', '') % 2 ~= 0 then "
                      "return false end end return #rows > 1 and table.concat(rows) == string.rep('中a', 9) end)()"));
    EXPECT_TRUE(ScriptErrors().empty()) << ScriptErrors().front();
}

// Every edit box with a limit of its own, on every screen and panel: one character typed past
// the limit is refused, the note beside the box says the limit, and the box keeps the keyboard.
TEST_F(Interface, EveryBoxWithALimitSaysSoAndKeepsTheKeyboard)
{
    Fire("LOGON_SUCCESS", "0");
    {
        const CFiringRoomScope room(RoomKey{10, 101});
        Fire("SHOW_ROOM_TABLES", "30, 10, 101, '斗地主新手1', 0, 3");
    }
    Run(R"(
        __limited = {}
        local function find(window)
            if string.find(window:GetType(), 'Editbox', 1, true) and (tonumber(window:GetProperty('MaxTextLength')) or 0) < 1000 then
                table.insert(__limited, window:GetAbsoluteName())
            end
            for i = 0, window:GetChildCount() - 1 do find(window:GetChildAt(i)) end
        end
        find(GetWindow('Tarnwick'))
        -- Shows a box and what it lies on (noting what was hidden), with its screen in front.
        function __reveal(box)
            __hidden = {}
            local window, screen = box, box
            while window:GetParent() do
                if window:GetProperty('Visible') == 'false' then
                    table.insert(__hidden, window)
                    window:Show()
                end
                screen, window = window, window:GetParent()
            end
            screen:MoveToFront()
        end
    )");
    const int count = std::stoi(Global("#__limited"));
    EXPECT_GE(count, 30) << "the lobby's screens and panels hold more boxes with a limit";
    for (int i = 1; i <= count; ++i) {
        const std::string name = Global("__limited[" + std::to_string(i) + "]");
        Skarn::Window* box = Skarn::getWindowSys()->GetWindow(name);
        ASSERT_NE(box, nullptr) << name;
        const std::string most = box->GetProperty("MaxTextLength");
        Run("__box = GetWindow('" + name + "'); __reveal(__box)");
        ASSERT_TRUE(box->IsVisible()) << name;
        Run("__box:Activate(); __box:SetText(string.rep('1', " + most + ")); __box:SetProperty('CaretIndex', '" + most + "')");
        ASSERT_TRUE(HasKeyboard(box)) << name;
        Skarn::InputSys::Instance().InjectChar('2');
        EXPECT_EQ(box->GetText(), std::string(static_cast<std::size_t>(std::stoi(most)), '1')) << name;
        EXPECT_TRUE(Holds("GetWindow('InputLimitNote'):IsVisible()")) << name;
        EXPECT_EQ(Global("GetWindow('InputLimitText'):GetText()"), "最多可输入 " + most + " 个字") << name;
        EXPECT_TRUE(HasKeyboard(box)) << name << ": the note took the keyboard";
        Run("__box:SetText('') for _, window in ipairs(__hidden) do window:Hide() end GetWindow('InputLimitNote'):Hide()");
    }
    EXPECT_TRUE(ScriptErrors().empty()) << ScriptErrors().front();
}

// A right click on a user of the room (in the list or at a table) opens the room's menu for
// that user; a chosen item goes to that room's commands for that user, greyed items do
// nothing, a click beside the menu only closes it. Quick start's strip drops its own menu.
TEST_F(Interface, TheUserMenuAndQuickStartsMenuSendTheChosenCommandToTheRoom)
{
    CRoomHostStandIn host;
    CStandInRoom* room = OpenRoom101(host);
    ASSERT_NE(room, nullptr);
    RoomUserView other;
    other.dwUserID = 800;
    other.dwGameID = 7800;
    other.strNickName = "阿强";
    other.lGold = 250000;
    other.wTableID = 13;
    other.wChairID = 1;
    other.cbUserStatus = 2;
    room->m_Users[800] = other;
    room->m_UserMenu = {{1324, "发短私聊信息...", true, false, true},
                        {1325, "拷贝昵称"},
                        {1328, "查看玩家的位置", true, true},
                        {1379, "踢用户下线...", false, true}};
    const int handle = GetRoomUserHandles().HandleOf({room, 10, 101, 800});

    Fire("LOGON_SUCCESS", "0");
    {
        const CFiringRoomScope firing(RoomKey{10, 101});
        Fire("SHOW_ROOM_TABLES", "30, 10, 101, '斗地主新手1', 0, 3");
        Fire("ADD_USER_ITEM", "'阿强', " + std::to_string(handle) + ", '250000', 3, 13, 1, '贫农', false");
        Fire("ROOM_USER_COME", "'阿强', 13, 1, 0, 2, '', 0, 0, 0");
    }
    Run("Room.DrawUsers()");
    ASSERT_EQ(Global("GetWindow('RoomUsers'):GetRowCount()"), "1");
    // The room's requests since the last look (the screen placed quick start's button).
    std::size_t seen = 1;
    auto requests = [&] {
        std::string text;
        for (; seen < room->Requests().size(); ++seen)
            text += (text.empty() ? "" : "; ") + room->Requests()[seen];
        return text;
    };
    // A point of the list's first row, in pixels: below the column titles.
    auto firstRow = [&] {
        const Skarn::Rect list = Skarn::getWindowSys()->GetWindow("RoomUsers")->GetAbsoluteRect();
        return std::pair<float, float>{(list.left + list.right) / 2 * kDisplayWidth, list.top * kDisplayHeight + 40};
    };

    // The list's row: the user's menu, the greyed item greyed.
    ClickAt(firstRow().first, firstRow().second, 2);
    ASSERT_TRUE(Holds("GetWindow('MenuLayer'):IsVisible()")) << LogText();
    EXPECT_EQ(Global("GetWindow('Menu1324'):GetText()"), "发短私聊信息...");
    EXPECT_TRUE(Holds("GetWindow('RoomUsers'):GetSelectedRow() == 0"));
    // The default item in bold, and its row wide enough for it; the others in the GUI's
    // default font (none of their own).
    auto menuFont = [&](const std::string& item) { return Global("GetWindow('" + item + "'):GetProperty('Font')"); };
    EXPECT_EQ(menuFont("Menu1324"), "Tarnwick-Bold");
    EXPECT_EQ(menuFont("Menu1325"), "");
    EXPECT_EQ(menuFont("Menu1379"), "");
    {
        const CEGUI::Window* row = Skarn::getWindowSys()->GetWindow("Menu1324")->GetCEGUIWindow();
        EXPECT_LE(row->getFont()->getTextExtent(row->getText()) + 28, row->getPixelSize().d_width);
    }
    EXPECT_FALSE(Holds("GetWindow('Menu1379'):IsEnabled()"));
    EXPECT_EQ(requests(), "SetMenuUser 800");
    Click("Menu1379");
    EXPECT_TRUE(Holds("GetWindow('MenuLayer'):IsVisible()")) << "a greyed item is no choice";
    EXPECT_EQ(requests(), "");
    // Showing the user's seat: the command, and the tables turned to table 14, its chair marked.
    Click("Menu1328");
    EXPECT_FALSE(Holds("GetWindow('MenuLayer'):IsVisible()"));
    EXPECT_EQ(requests(), "OnCommand 1328");
    EXPECT_EQ(Global("Room.rooms[Room.shown].tablePage"), "1");
    EXPECT_EQ(Global("GetWindow('TablePage'):GetText()"), "2 / 3");
    EXPECT_EQ(Global("GetWindow('Tile2'):FindChild('Seat1'):GetProperty('NormalImage')"), "LobbyArt:AccentNormal");

    // A click beside the menu closes it and sends nothing.
    ClickAt(firstRow().first, firstRow().second, 2);
    ASSERT_TRUE(Holds("GetWindow('MenuLayer'):IsVisible()"));
    requests();
    ClickAt(5, 5);
    EXPECT_FALSE(Holds("GetWindow('MenuLayer'):IsVisible()"));
    EXPECT_EQ(requests(), "");

    // The seated user at table 14: the same menu, now with another default item, which alone
    // is bold; the private chat is chosen.
    room->m_UserMenu[0].isDefault = false;
    room->m_UserMenu[1].isDefault = true;
    Run("__left, __top, __right, __bottom = GetWindow('Tile2'):FindChild('Seat1'):GetScreenRect()");
    ClickAt(std::stof(Global("(__left + __right) / 2")), std::stof(Global("(__top + __bottom) / 2")), 2);
    ASSERT_TRUE(Holds("GetWindow('MenuLayer'):IsVisible()"));
    EXPECT_EQ(menuFont("Menu1324"), "");
    EXPECT_EQ(menuFont("Menu1325"), "Tarnwick-Bold");
    Click("Menu1324");
    EXPECT_EQ(requests(), "SetMenuUser 800; OnCommand 1324");

    // A user who has left has no menu.
    room->m_Users.erase(800);
    ClickAt(firstRow().first, firstRow().second, 2);
    EXPECT_FALSE(Holds("GetWindow('MenuLayer'):IsVisible()"));

    // The options are the room's command 1034.
    Click("RoomOptions");
    EXPECT_EQ(requests(), "OnCommand 1034");

    // Quick start is the room's own button, laid over its place while the room's screen shows
    // and no panel covers it; placed again when the frame's size changes.
    Run("__l, __t, __r, __b = GetWindow('QuickStart'):GetScreenRect()");
    const std::string place = "ShowQuickStartButton " + Global("math.floor(__l)") + " " + Global("math.floor(__t)") +
                              " " + Global("math.floor(__r)") + " " + Global("math.floor(__b)");
    Run("Room.ShowLobby()");
    EXPECT_EQ(requests(), "HideQuickStartButton");
    Run("Room.Show(" + std::to_string(10 * 65536 + 101) + ")");
    EXPECT_EQ(requests(), place);
    Run("Ui.OpenPanel('Bank')");
    EXPECT_EQ(requests(), "HideQuickStartButton");
    Run("Ui.ClosePanel('Bank')");
    EXPECT_EQ(requests(), place);
    Fire("FRAME_SIZE_CHANGE", "740, 1024");
    EXPECT_EQ(requests(), place);
    EXPECT_TRUE(ScriptErrors().empty()) << ScriptErrors().front();
}

// The room's user list: a nine-digit game id, gold in the tens of millions, a player at the
// hundredth table each fit their column, and the columns fit beside the scroll bar (no
// sideways scrolling).
TEST_F(Interface, TheUserListFitsNineDigitIdsAndLargeGold)
{
    Fire("LOGON_SUCCESS", "0");
    Run("GetUserListInfo = function(handle) return nil, 100000000 + handle * 1111111, 88888888 end");
    Run("GetRoomUserState = function(handle) return 10, 101, 99, 0, 5, false, handle end");
    const CFiringRoomScope firing(RoomKey{10, 101});
    Fire("SHOW_ROOM_TABLES", "30, 10, 101, '斗地主新手1', 0, 3");
    // Five-character nicknames (the demo's game master) among them.
    for (int handle = 1; handle <= 30; ++handle)
        Fire("ADD_USER_ITEM", (handle % 10 == 1 ? std::string("'游戏管理员'") : "'游客" + std::to_string(handle) + "'") +
                                  ", " + std::to_string(handle) + ", '0', 1, -1, 1, '', false");
    Run("Room.DrawUsers()");
    ASSERT_EQ(Global("GetWindow('RoomUsers'):GetRowCount()"), "30");
    EXPECT_EQ(Global("GetWindow('RoomUsers'):GetCell(0, 0)"), "游戏管理员");
    EXPECT_EQ(Global("GetWindow('RoomUsers'):GetCell(0, 1)"), "101111111");
    EXPECT_EQ(Global("GetWindow('RoomUsers'):GetCell(0, 2)"), "88,888,888");
    EXPECT_EQ(Global("GetWindow('RoomUsers'):GetCell(0, 3)"), "游戏中");
    EXPECT_EQ(Global("GetWindow('RoomUsers'):GetCell(0, 4)"), "100");

    auto* list = dynamic_cast<CEGUI::MultiColumnList*>(Skarn::getWindowSys()->GetWindow("RoomUsers")->GetCEGUIWindow());
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->getHorzScrollbar()->isEffectiveVisible()) << "the columns are wider than the list";
    const CEGUI::Font* font = list->getFont();
    ASSERT_NE(font, nullptr);
    for (unsigned column = 0; column < list->getColumnCount(); ++column) {
        const float width = list->getHeaderSegmentForColumn(column).getPixelSize().d_width;
        EXPECT_LE(font->getTextExtent(list->getHeaderSegmentForColumn(column).getText()) + 4, width)
            << "the title of column " << column;
        for (unsigned row = 0; row < list->getRowCount(); ++row) {
            const CEGUI::ListboxItem* item = list->getItemAtGridReference(CEGUI::MCLGridRef(row, column));
            if (item == nullptr)
                continue;
            EXPECT_LE(font->getTextExtent(item->getText()) + 4, width)
                << "column " << column << ": " << item->getText().c_str();
        }
    }
    EXPECT_TRUE(ScriptErrors().empty()) << ScriptErrors().front();
}

// A right click opens the menu of the user clicked, however that user came: seated before the
// room's log-on ended (the room knew no one then), seated later, or a row of the user list
// scrolled down.
TEST_F(Interface, ARightClickOpensTheMenuOfTheUserClickedHoweverTheyCame)
{
    CRoomHostStandIn host;
    CStandInRoom* room = OpenRoom101(host);
    ASSERT_NE(room, nullptr);
    room->m_UserMenu = {{1324, "发短私聊信息..."}, {1325, "拷贝昵称"}};
    auto user = [](std::uint32_t id, int table, int chair) {
        RoomUserView view;
        view.dwUserID = id;
        view.dwGameID = id + 7000;
        view.strNickName = "玩家" + std::to_string(id);
        view.wTableID = static_cast<std::uint16_t>(table);
        view.wChairID = static_cast<std::uint16_t>(chair);
        view.cbUserStatus = table >= 0 ? 2 : 1;
        return view;
    };

    Fire("LOGON_SUCCESS", "0");
    const CFiringRoomScope firing(RoomKey{10, 101});
    Fire("SHOW_ROOM_TABLES", "30, 10, 101, '斗地主新手1', 0, 3");
    // While the room logs on it names nobody: these two are seated without a handle.
    room->m_nRoomState = 4;
    room->m_Users[800] = user(800, 0, 0);
    room->m_Users[801] = user(801, 0, 1);
    Fire("ROOM_USER_COME", "'玩家800', 0, 0, 0, 2, '', 0, 0, 0");
    Fire("ROOM_USER_COME", "'玩家801', 0, 1, 0, 2, '', 0, 0, 0");
    room->m_nRoomState = ROOM_STATE_LOGGED_ON;
    Fire("LOGON_ROOM_SUCCESS", "0, '斗地主', '斗地主新手1'");
    // 802 sits down afterwards; 801's seat is taken over by a newcomer the room did not know
    // when the seat was drawn (named at the click).
    room->m_Users[802] = user(802, 0, 2);
    Fire("ROOM_USER_COME", "'玩家802', 0, 2, 0, 2, '', 0, 0, 0");
    room->m_nRoomState = 4;
    Fire("ROOM_USER_COME", "'玩家803', 1, 0, 0, 2, '', 0, 0, 0");
    room->m_nRoomState = ROOM_STATE_LOGGED_ON;
    room->m_Users[803] = user(803, 1, 0);
    // Forty users in the list, more than it shows at once.
    for (std::uint32_t id = 810; id < 850; ++id) {
        room->m_Users[id] = user(id, -1, -1);
        const int handle = GetRoomUserHandles().HandleOf({room, 10, 101, id});
        Fire("ADD_USER_ITEM", "'玩家" + std::to_string(id) + "', " + std::to_string(handle) + ", '1000', 1, -1, 1, '', false");
    }
    Run("Room.DrawUsers()");

    std::size_t seen = room->Requests().size();
    auto menuFor = [&]() -> std::string {
        std::string found = "no menu";
        for (; seen < room->Requests().size(); ++seen)
            if (room->Requests()[seen].rfind("SetMenuUser ", 0) == 0)
                found = room->Requests()[seen];
        if (Holds("GetWindow('MenuLayer'):IsVisible()"))
            ClickAt(5, 5);  // closes the menu
        else if (found != "no menu")
            found += " (not shown)";
        return found;
    };
    auto clickSeat = [&](int tile, int chair) {
        Run("__l, __t, __r, __b = GetWindow('Tile" + std::to_string(tile) + "'):FindChild('Seat" +
            std::to_string(chair) + "'):GetScreenRect()");
        ClickAt(std::stof(Global("(__l + __r) / 2")), std::stof(Global("(__t + __b) / 2")), 2);
    };
    // The middle of the list's row that shows `row`, found as the user's pointer finds it.
    auto clickRow = [&](int row) {
        Run("__l, __t, __r, __b = GetWindow('RoomUsers'):GetScreenRect(); __y = nil "
            "for y = math.floor(__t), math.floor(__b) do if GetWindow('RoomUsers'):GetRowAt((__l + __r) / 2, y) == " +
            std::to_string(row) + " then __y = __y or y; __y2 = y end end");
        ASSERT_NE(Global("__y"), "nil") << "row " << row << " is not in sight";
        ClickAt(std::stof(Global("(__l + __r) / 2")), std::stof(Global("(__y + __y2) / 2")), 2);
    };
    // The user a row of the list shows, as the menu's request names it.
    auto userOfRow = [&](int row) {
        return "SetMenuUser " +
               Global("select(7, GetRoomUserState(GetWindow('RoomUsers'):GetRowData(" + std::to_string(row) + ")))");
    };

    const std::string firstRowUser = userOfRow(0);
    const std::string lastRowUser = userOfRow(std::stoi(Global("GetWindow('RoomUsers'):GetRowCount()")) - 1);

    struct Case {
        const char* what;
        std::function<void()> click;
        std::string menu;  // the request that names the menu's user
    };
    const Case cases[] = {
        {"seated before the log-on ended", [&] { clickSeat(1, 0); }, "SetMenuUser 800"},
        {"the other one seated before", [&] { clickSeat(1, 1); }, "SetMenuUser 801"},
        {"seated afterwards", [&] { clickSeat(1, 2); }, "SetMenuUser 802"},
        {"seated while the room named nobody, known by the click", [&] { clickSeat(2, 0); }, "SetMenuUser 803"},
        {"an empty seat", [&] { clickSeat(2, 1); }, "no menu"},
        {"the list's first row", [&] { clickRow(0); }, firstRowUser},
        {"the list's last row, scrolled down to",
         [&] {
             Run("GetWindow('RoomUsers'):FindChild('__auto_vscrollbar__'):SetScrollPosition(100000)");
             Run("Room.DrawUsers()");  // drawn again: the list stays where it was scrolled to
             clickRow(std::stoi(Global("GetWindow('RoomUsers'):GetRowCount()")) - 1);
         },
         lastRowUser},
    };
    for (const Case& c : cases) {
        c.click();
        EXPECT_EQ(menuFor(), c.menu) << c.what;
    }
    EXPECT_TRUE(ScriptErrors().empty()) << ScriptErrors().front();
}

// The seat the room's seat search found: its page, the seat marked until the user sits down
// or searches again.
TEST_F(Interface, TheSeatFoundIsMarkedUntilTheUserSitsOrSearchesAgain)
{
    Fire("LOGON_SUCCESS", "0");
    Run("GetRoomUserInfo = function(kind, server, id, chair) return '我', 1, '0', 0, 77 end");
    Run("GetRoomUserState = function(handle) return 10, 101, 14, 1, 2, true, 501 end");
    const CFiringRoomScope firing(RoomKey{10, 101});
    Fire("SHOW_ROOM_TABLES", "30, 10, 101, '斗地主新手1', 0, 3");
    auto seat = [this](int tile, int chair) {
        return Global("GetWindow('Tile" + std::to_string(tile) + "'):FindChild('Seat" + std::to_string(chair) +
                      "'):GetProperty('NormalImage')");
    };
    Fire("FIND_SEAT_RESULT", "14, 2");
    EXPECT_EQ(Global("GetWindow('TablePage'):GetText()"), "2 / 3");
    EXPECT_EQ(seat(3, 2), "LobbyArt:AccentNormal");
    Fire("FIND_SEAT_RESULT", "25, 0");  // searched again: the next one
    EXPECT_EQ(Global("GetWindow('TablePage'):GetText()"), "3 / 3");
    EXPECT_EQ(seat(2, 0), "LobbyArt:AccentNormal");
    Fire("FIND_SEAT_RESULT", "-1, -1");  // none found: no mark
    EXPECT_EQ(seat(2, 0), "");
    Fire("FIND_SEAT_RESULT", "14, 2");
    EXPECT_EQ(seat(3, 2), "LobbyArt:AccentNormal");
    // Someone else sits down: the mark stays; the user sits down: it goes.
    Run("GetRoomUserState = function(handle) return 10, 101, 14, 0, 2, handle == 77, handle end");
    Run("GetRoomUserInfo = function(kind, server, id, chair) return '别人', 1, '0', 0, 78 end");
    Fire("ROOM_USER_COME", "'别人', 14, 0, 0, 2, '', 0, 0, 0");
    EXPECT_EQ(seat(3, 2), "LobbyArt:AccentNormal");
    Run("GetRoomUserInfo = function(kind, server, id, chair) return '我', 1, '0', 0, 77 end");
    Fire("ROOM_USER_COME", "'我', 14, 1, 0, 2, '', 0, 0, 0");
    EXPECT_EQ(Global("Room.rooms[Room.shown].found"), "nil");
    EXPECT_EQ(seat(3, 2), "");
    EXPECT_TRUE(ScriptErrors().empty()) << ScriptErrors().front();
}

// A seat's click goes to the room; the second click of a double click is the table's double
// hit, which does nothing, so a double click on a free seat sits the user and leaves the user
// seated. A click after the double click is the seat's own again.
TEST_F(Interface, TheSecondClickOfADoubleClickOnASeatDoesNothing)
{
    CRoomHostStandIn host;
    CStandInRoom* room = OpenRoom101(host);
    ASSERT_NE(room, nullptr);
    Fire("LOGON_SUCCESS", "0");
    {
        const CFiringRoomScope firing(RoomKey{10, 101});
        Fire("SHOW_ROOM_TABLES", "30, 10, 101, '斗地主新手1', 0, 3");
    }
    // The seats' hits, without what the screen asked for as it came up.
    const auto hits = [room] {
        std::vector<std::string> hits;
        for (const std::string& request : room->Requests())
            if (request.starts_with("HitTable "))
                hits.push_back(request);
        return hits;
    };
    Run("__left, __top, __right, __bottom = GetWindow('Tile1'):FindChild('Seat2'):GetScreenRect()");
    const float x = std::stof(Global("(__left + __right) / 2")), y = std::stof(Global("(__top + __bottom) / 2"));
    ClickAt(x, y);
    ClickAt(x, y);
    EXPECT_EQ(hits(), (std::vector<std::string>{"HitTable 0 2 0"}));
    // Once the double-click time has passed: the room seats the user there between the two
    // clicks of a double click, still one hit.
    const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(Skarn::kDoubleClickMs + 100)); };
    pause();
    ClickAt(x, y);
    {
        const CFiringRoomScope firing(RoomKey{10, 101});
        Fire("ROOM_USER_COME", "'演示一号', 0, 2, 3, 2, '', 0, false, 1");
    }
    ClickAt(x, y);
    EXPECT_EQ(hits(), (std::vector<std::string>{"HitTable 0 2 0", "HitTable 0 2 0"}));
    // A click of its own: the seat's (standing up, for the room).
    pause();
    ClickAt(x, y);
    EXPECT_EQ(hits().size(), 3u);
    EXPECT_TRUE(ScriptErrors().empty()) << ScriptErrors().front();
}

// Closing the lobby (its ×) and logging off while a room's game runs ask the room host's
// question about the game and nothing else; only its yes closes or logs off (without
// asking again), and a second close while it is up adds no second question. Without a game
// each asks its own question.
TEST_F(Interface, ClosingAndLoggingOffAskAboutARunningGameFirst)
{
    CRoomHostStandIn host;
    tagGameServer server{};
    server.wKindID = 10;
    server.wServerID = 101;
    tagGameKind kind{};
    kind.wKindID = 10;
    ASSERT_NE(host.OpenRoom(server, kind), nullptr);
    Fire("LOGON_SUCCESS", "0");
    RecordCalls("CloseTarnwick, ChangeAccount, CloseRoom");
    const auto clickChild = [this](const char* parent, const char* child) {
        Run(std::string("__left, __top, __right, __bottom = GetWindow('") + parent + "'):FindChild('" + child +
            "'):GetScreenRect()");
        ClickAt(std::stof(Global("(__left + __right) / 2")), std::stof(Global("(__top + __bottom) / 2")));
    };
    const std::string question = "您正在【斗地主】房间游戏中，强行退出游戏将被托管，确定要强退吗?";
    const auto ask = [&](const char* after) {
        const CFiringRoomScope firing(RoomKey{10, 101});
        Fire("MESSAGE_BOX", "'FORCE_QUIT_ROOM', false, '" + question + "', '" + after + "'");
    };
    const auto shown = [this] { return Global("Dialogs.current and Dialogs.current.text or ''"); };

    host.m_gameRunning = true;
    clickChild("Caption", "Close");
    EXPECT_EQ(host.Requests().back(), "AskAboutRunningGame close");
    EXPECT_EQ(shown(), "") << "the lobby's own question is not asked";
    ask("close");
    ask("close");  // the window manager's close while the question is up
    EXPECT_EQ(shown(), question);
    EXPECT_EQ(Global("#Dialogs.queue"), "0");
    EXPECT_EQ(Global("#__calls"), "0") << "nothing before the answer";
    Click("MessageBox/OK");
    EXPECT_EQ(Global("__calls[1]"), "CloseTarnwick");

    clickChild("StatusBar", "LogOff");
    EXPECT_EQ(host.Requests().back(), "AskAboutRunningGame logoff");
    EXPECT_EQ(shown(), "");
    ask("logoff");
    Click("MessageBox/Cancel");
    EXPECT_EQ(Global("#__calls"), "1") << "no: the user stays";
    ask("logoff");
    Click("MessageBox/OK");
    EXPECT_EQ(Global("__calls[2]"), "ChangeAccount false") << "the rooms close without a second question";
    // The room's own leave: its yes leaves that room only.
    ask("leave");
    Click("MessageBox/OK");
    EXPECT_EQ(Global("__calls[3]"), "CloseRoom 10 101 false");

    // No game: each asks its own question.
    host.m_gameRunning = false;
    Fire("LOGON_SUCCESS", "0");
    clickChild("Caption", "Close");
    EXPECT_EQ(shown(), "确定要退出游戏大厅吗？");
    Click("MessageBox/Cancel");
    clickChild("StatusBar", "LogOff");
    EXPECT_EQ(shown(), "确定要注销当前帐号，返回登录界面吗？");
    Click("MessageBox/Cancel");
    EXPECT_EQ(Global("#__calls"), "3");
    EXPECT_TRUE(ScriptErrors().empty()) << ScriptErrors().front();
}

// A room's entry shows its progress with 取消 and holds nothing: Escape (a real key) and a
// click on 取消 end it (CancelRoomConnect), whatever the room's screen showed meanwhile, and
// the room list is back once the program closes the room; the bank, 切换帐号 and the frame's
// × work while it waits. A log-on's progress still holds the screen.
TEST_F(Interface, ARoomsEntryHasItsCancelAndHoldsNothing)
{
    constexpr int kEscape = 0x01;
    CRoomHostStandIn host;
    Fire("LOGON_SUCCESS", "0");
    RecordCalls("CancelRoomConnect, CancelLogonConnect, CloseTarnwick, ChangeAccount");
    const auto modal = [] { return CEGUI::System::getSingleton().getDefaultGUIContext().getModalWindow(); };
    const auto inRoom = [this](const char* event, const char* values) {
        const CFiringRoomScope room(RoomKey{10, 101});
        Fire(event, values);
    };
    const auto clickChild = [this](const char* parent, const char* child) {
        Run(std::string("__left, __top, __right, __bottom = GetWindow('") + parent + "'):FindChild('" + child +
            "'):GetScreenRect()");
        ClickAt(std::stof(Global("(__left + __right) / 2")), std::stof(Global("(__top + __bottom) / 2")));
    };
    const auto entryEnds = [&] {
        // What the program does on 取消: the room closes, its entry's progress stops.
        inRoom("CLOSE_ROOM", "10, 101");
        Fire("STOP_STATUS_PROGRESS", "10, 101");
    };
    const char* const progress = "'正在连接房间，请稍候...', 0, 'room', 10, 101";

    // Escape, while the room's screen came up under the pop-up (its tables came first).
    Fire("START_STATUS_PROGRESS", progress);
    EXPECT_TRUE(Holds("GetWindow('StatusProgress'):IsVisible() and GetWindow('ProgressCancel'):IsVisible()"));
    EXPECT_EQ(modal(), nullptr) << "the room's progress holds nothing";
    inRoom("SHOW_ROOM_TABLES", "30, 10, 101, '斗地主新手1', 0, 3");
    EXPECT_TRUE(Holds("Room.shown ~= nil"));
    PressKey(kEscape);
    EXPECT_EQ(Global("table.concat(__calls, ';')"), "CancelRoomConnect");
    entryEnds();
    EXPECT_TRUE(Holds("Room.shown == nil and GetWindow('RoomsPanel'):IsVisible()")) << "the room list is back";
    EXPECT_FALSE(Holds("GetWindow('StatusProgress'):IsVisible()"));

    // 取消 clicked.
    Run("__calls = {}");
    Fire("START_STATUS_PROGRESS", progress);
    Click("ProgressCancel");
    EXPECT_EQ(Global("table.concat(__calls, ';')"), "CancelRoomConnect");
    entryEnds();

    // The bank opens and Escape closes it; the pop-up's 取消 still takes Escape after it.
    Run("__calls = {}");
    Fire("START_STATUS_PROGRESS", progress);
    Click("OpenBank");
    EXPECT_TRUE(Holds("Ui.IsPanelOpen('Bank')")) << "the bank opens while a room connects";
    // The pop-up stands in the status line, clear of the bank and of the lobby's panels.
    Run("local l, t, r, b = GetWindow('StatusProgress'):GetScreenRect()\n"
        "local bl, bt, br, bb = GetWindow('BankPanel'):GetScreenRect()\n"
        "local _, _, _, chatBottom = GetWindow('ChatPanel'):GetScreenRect()\n"
        "__clear = r > l and b > t and (t >= bb or b <= bt or l >= br or r <= bl) and t >= chatBottom");
    EXPECT_TRUE(Holds("__clear"));
    PressKey(kEscape);
    EXPECT_FALSE(Holds("Ui.IsPanelOpen('Bank')"));
    EXPECT_EQ(Global("#__calls"), "0");
    // 切换帐号 and the frame's × ask their questions and do what they say.
    clickChild("StatusBar", "LogOff");
    EXPECT_EQ(Global("Dialogs.current and Dialogs.current.text or ''"), "确定要注销当前帐号，返回登录界面吗？");
    Click("MessageBox/OK");
    EXPECT_EQ(Global("table.concat(__calls, ';')"), "ChangeAccount true");
    clickChild("Caption", "Close");
    EXPECT_EQ(Global("Dialogs.current and Dialogs.current.text or ''"), "确定要退出游戏大厅吗？");
    Click("MessageBox/OK");
    EXPECT_EQ(Global("table.concat(__calls, ';')"), "ChangeAccount true;CloseTarnwick");
    Fire("STOP_STATUS_PROGRESS", "10, 101");

    // The log-on's progress holds the screen, with its own 取消.
    Run("__calls = {}");
    Fire("START_STATUS_PROGRESS", "'正在验证用户登录信息...', 0, true");
    EXPECT_NE(modal(), nullptr);
    PressKey(kEscape);
    EXPECT_EQ(Global("table.concat(__calls, ';')"), "CancelLogonConnect");
    Fire("STOP_STATUS_PROGRESS", "");
    EXPECT_EQ(modal(), nullptr);
    EXPECT_TRUE(ScriptErrors().empty()) << ScriptErrors().front();
}

// Escape ends a room's entry for as long as its progress shows, whatever the user did in the
// lobby meanwhile (the keyboard moved, or left with a panel or menu that closed, or a room
// gone); an open panel or menu closes first. Every road, then Escape, twice over; after them
// Escape closes the bank again.
TEST_F(Interface, EscapeEndsARoomsEntryWhateverTheUserDidMeanwhile)
{
    constexpr int kEscape = 0x01;
    CRoomHostStandIn host;
    Fire("LOGON_SUCCESS", "0");
    RecordCalls("CancelRoomConnect, EnterLockedRoom, CloseRoom");
    Run("local list = GetWindow('RoomList'); list:SetSelectedRow(list:AddRow(10 * 65536 + 101))");
    const auto calls = [this] { return Global("table.concat(__calls, ';')"); };
    const std::vector<std::pair<const char*, std::function<void()>>> roads = {
        {"nothing", [] {}},
        {"the bank opened and closed with Escape",
         [&] {
             Click("OpenBank");
             ASSERT_TRUE(Holds("Ui.IsPanelOpen('Bank')"));
             PressKey(kEscape);
             EXPECT_FALSE(Holds("Ui.IsPanelOpen('Bank')")) << "the bank closes first";
             EXPECT_EQ(calls(), "");
         }},
        {"a click in the lobby chat's input",
         [&] {
             Click("ChatInput");
             EXPECT_TRUE(HasKeyboard(Skarn::getWindowSys()->GetWindow("ChatInput")));
         }},
        {"a click on the room list", [&] { Click("RoomList"); }},
        {"a second click on 进入房间 for the room",
         [&] {
             Click("Enter");
             EXPECT_EQ(calls(), "EnterLockedRoom " + std::to_string(10 + 101 * 65536));
             Run("__calls = {}");
         }},
        {"a menu opened and closed with Escape",
         [&] {
             Run("Dialogs.Menu({ { id = 1, text = '查看资料' } }, 200, 200, function() end)");
             ASSERT_TRUE(Holds("Dialogs.IsMenuOpen()"));
             PressKey(kEscape);
             EXPECT_FALSE(Holds("Dialogs.IsMenuOpen()")) << "the menu closes first";
             EXPECT_EQ(calls(), "");
         }},
        {"the room's tables shown", [&] { FireInRoom(101, "SHOW_ROOM_TABLES", "30, 10, 101, '斗地主新手1', 0, 3"); }},
        {"another room left",
         [&] {
             FireInRoom(102, "SHOW_ROOM_TABLES", "30, 10, 102, '斗地主新手2', 0, 3");
             Click("LeaveRoom");
             EXPECT_EQ(calls(), "CloseRoom 10 102 true");
             FireInRoom(102, "CLOSE_ROOM", "10, 102");
             Run("__calls = {}");
         }},
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto& [road, walk] : roads) {
            SCOPED_TRACE(::testing::Message() << road << ", round " << round);
            Run("__calls = {}");
            Fire("START_STATUS_PROGRESS", "'正在连接房间，请稍候...', 0, 'room', 10, 101");
            walk();
            PressKey(kEscape);
            EXPECT_EQ(calls(), "CancelRoomConnect");
            // The program's answer: the room closes, its entry's progress stops.
            FireInRoom(101, "CLOSE_ROOM", "10, 101");
            Fire("STOP_STATUS_PROGRESS", "10, 101");
            EXPECT_FALSE(Holds("GetWindow('StatusProgress'):IsVisible()"));
        }
    }
    Run("__calls = {}");
    for (int round = 0; round < 2; ++round) {
        Click("OpenBank");
        ASSERT_TRUE(Holds("Ui.IsPanelOpen('Bank')"));
        PressKey(kEscape);
        EXPECT_FALSE(Holds("Ui.IsPanelOpen('Bank')")) << "Escape closes the bank after the rooms";
    }
    EXPECT_EQ(calls(), "");
    EXPECT_TRUE(ScriptErrors().empty()) << ScriptErrors().front();
}

// Each room's entry owns its progress: a kept room's events (its own reconnect logging on,
// its tab shown) and a stop of another room's entry or of a log-on leave the entry's
// progress and its 取消 showing, Escape included, until the entry's own end.
TEST_F(Interface, EachRoomsEntryShowsItsProgressUntilItsOwnEnd)
{
    constexpr int kEscape = 0x01;
    CRoomHostStandIn host;
    Fire("LOGON_SUCCESS", "0");
    RecordCalls("CancelRoomConnect");
    const auto shows = [this] {
        return Holds("GetWindow('StatusProgress'):IsVisible() and GetWindow('ProgressCancel'):IsVisible()");
    };
    // A match room kept and shown; another room's entry begins.
    FireInRoom(102, "SHOW_ROOM_TABLES", "30, 10, 102, '比赛房', 0, 3");
    FireInRoom(102, "LOGON_ROOM_SUCCESS", "false, '斗地主', '比赛房'");
    Fire("START_STATUS_PROGRESS", "'正在连接房间，请稍候...', 0, 'room', 10, 101");
    // The kept room loses its server and connects again, to the end: its own progress only.
    FireInRoom(102, "MESSAGE_BOX", "'ROOM_OFFLINE', false");
    Click("MessageBox/Cancel");
    Fire("START_STATUS_PROGRESS", "'正在连接房间，请稍候...', 0, 'room', 10, 102");
    FireInRoom(102, "LOGON_ROOM_SUCCESS", "false, '斗地主', '比赛房'");
    Fire("STOP_STATUS_PROGRESS", "10, 102");
    EXPECT_TRUE(shows()) << "the other entry's progress stays";
    // A stop of a room without an entry, and of a log-on, change nothing.
    Fire("STOP_STATUS_PROGRESS", "10, 103");
    Fire("STOP_STATUS_PROGRESS", "");
    EXPECT_TRUE(shows());
    Run("Room.Show(10 * 65536 + 102)");
    EXPECT_TRUE(shows());
    PressKey(kEscape);
    EXPECT_EQ(Global("table.concat(__calls, ';')"), "CancelRoomConnect");
    Fire("STOP_STATUS_PROGRESS", "10, 101");
    EXPECT_FALSE(Holds("GetWindow('StatusProgress'):IsVisible()"));
    EXPECT_TRUE(ScriptErrors().empty()) << ScriptErrors().front();
}

// The screen leaves the lobby when the program says the sign-in ended ("BACK_TO_RELOGON",
// whatever ended it), never on its own: the user's log-off only asks the program
// (ChangeAccount), and the kick's own event only tells.
TEST_F(Interface, TheLogOnCardComesWhenTheProgramEndsTheSignIn)
{
    Fire("LOGON_SUCCESS", "0");
    RecordCalls("ChangeAccount");
    Run("Lobby.LogOff()");
    EXPECT_EQ(Global("table.concat(__calls, ',')"), "ChangeAccount true");
    Run("Lobby.LogOff(true)");
    EXPECT_EQ(Global("table.concat(__calls, ',')"), "ChangeAccount true,ChangeAccount false");
    Fire("KICK_USER", "");
    EXPECT_TRUE(Holds("GetWindow('LobbyScreen'):IsVisible() and Lobby.loggedOn"));
    EXPECT_FALSE(Holds("Logon.IsShown()"));

    Fire("BACK_TO_RELOGON", "");
    EXPECT_FALSE(Holds("GetWindow('LobbyScreen'):IsVisible() or Lobby.loggedOn or Lobby.connected"));
    EXPECT_TRUE(Holds("Logon.IsShown()"));
    EXPECT_TRUE(ScriptErrors().empty()) << ScriptErrors().front();
}

// After a log-off no password stays in a box: the log-on card's and the bank's are empty,
// unless "记住密码" was ticked for the account the card shows; a saved account without a
// saved password leaves the box empty and the tick off. (Every end of a sign-in reaches the
// scripts as "BACK_TO_RELOGON".)
TEST_F(Interface, ALogOffLeavesNoPasswordButTheRememberedOne)
{
    Fire("LOGON_SUCCESS", "0");
    Run("GetWindow('Logon'):FindChild('Account'):SetText('demo1')");
    Run("GetWindow('Logon'):FindChild('Password'):SetText('123456')");
    Run("Ui.OpenPanel('Bank')");
    Run("__bank = nil for _, name in ipairs({ 'BankPass', 'Password', 'OldPass' }) do "
        "local box = GetWindow('BankPanel') and GetWindow('BankPanel'):FindChild(name) "
        "if box and box:GetProperty('MaskText') == 'true' then __bank = box break end end");
    ASSERT_TRUE(Holds("__bank ~= nil")) << "a password box of the bank";
    Run("__bank:SetText('654321')");
    Run("GetRemeberPass = function() return false, '', '' end");
    Fire("BACK_TO_RELOGON", "");
    EXPECT_EQ(Global("GetWindow('Logon'):FindChild('Password'):GetText()"), "");
    EXPECT_EQ(Global("__bank:GetText()"), "");
    EXPECT_FALSE(Holds("GetWindow('Logon'):FindChild('Remember'):IsSelected()"));

    // Remembered for the account shown: filled again, ticked.
    Fire("LOGON_SUCCESS", "0");
    Run("GetRemeberPass = function() return true, 'demo1', '123456' end");
    Fire("BACK_TO_RELOGON", "");
    EXPECT_EQ(Global("GetWindow('Logon'):FindChild('Password'):GetText()"), "123456");
    EXPECT_TRUE(Holds("GetWindow('Logon'):FindChild('Remember'):IsSelected()"));
    // Remembered for another account: not for this one.
    Fire("LOGON_SUCCESS", "0");
    Run("GetWindow('Logon'):FindChild('Account'):SetText('demo2')");
    Fire("BACK_TO_RELOGON", "");
    EXPECT_EQ(Global("GetWindow('Logon'):FindChild('Password'):GetText()"), "");

    // A saved account whose password was not kept.
    Fire("UPDATE_HISTORY_PASS", "'', 'demo3'");
    EXPECT_EQ(Global("GetWindow('Logon'):FindChild('Account'):GetText()"), "demo3");
    EXPECT_EQ(Global("GetWindow('Logon'):FindChild('Password'):GetText()"), "");
    EXPECT_FALSE(Holds("GetWindow('Logon'):FindChild('Remember'):IsSelected()"));

    // Switching accounts in the saved list after a log-off: demo1's remembered password is in
    // the box; choosing demo2 (saved without its password) in the list empties it. The program
    // lists the saved accounts when the card comes back (ListHistoryAccounts) and answers the
    // request for a saved password (UpdateUserPassWord) with "UPDATE_HISTORY_PASS".
    Run("ListHistoryAccounts = function() __fire('ADD_HISTORY_ACCOUNT', 'demo1', 1) "
        "__fire('ADD_HISTORY_ACCOUNT', 'demo2', 2) end");
    RecordCalls("UpdateUserPassWord");
    Fire("LOGON_SUCCESS", "0");
    Run("GetWindow('Logon'):FindChild('Account'):SetText('demo1')");
    Fire("BACK_TO_RELOGON", "");
    ASSERT_EQ(Global("GetWindow('Logon'):FindChild('Password'):GetText()"), "123456");
    ChooseSavedAccount(1);
    EXPECT_EQ(Global("GetWindow('Logon'):FindChild('Account'):GetText()"), "demo2");
    EXPECT_EQ(Global("GetWindow('Logon'):FindChild('Password'):GetText()"), "") << "demo1's password stayed for demo2";
    EXPECT_EQ(Global("__calls[#__calls]"), "UpdateUserPassWord 2");
    Fire("UPDATE_HISTORY_PASS", "'', 'demo2'");
    EXPECT_EQ(Global("GetWindow('Logon'):FindChild('Password'):GetText()"), "");
    EXPECT_FALSE(Holds("GetWindow('Logon'):FindChild('Remember'):IsSelected()"));
    EXPECT_TRUE(ScriptErrors().empty()) << ScriptErrors().front();
}

// At the start the card shows "记住密码" and the password as the last log-on stored them for
// the account it shows (the saved accounts are listed before the interface has loaded), and
// what it shows is what the next log-on stores, from 登录 and from 游客试玩.
TEST_F(Interface, TheCardAtTheStartShowsWhatTheLastLogOnStored)
{
    struct Case {
        const char* name;
        const char* stored;   // GetRemeberPass's answer: what "Users.dat" keeps
        const char* listed;   // the saved account listed and selected at the start, and its password
        const char* account;  // then the card shows
        const char* password;
        bool ticked;
    };
    const Case cases[] = {
        {"remembered", "true, 'demo1', '123456'", "'123456', 'demo1'", "demo1", "123456", true},
        {"remembered, no password could be kept", "true, 'demo1', ''", "", "demo1", "", true},
        {"not remembered", "false, '', ''", "'', 'demo2'", "demo2", "", false},
    };
    RecordCalls("UpdateUserPassWord");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh start of the card.
        Run("Logon.prepared = false Logon.accounts = {} local card = GetWindow('Logon') "
            "card:FindChild('Account'):ClearItems() card:FindChild('Account'):SetText('') "
            "card:FindChild('Password'):SetText('') card:FindChild('Remember'):SetSelected(false)");
        Run(std::string("GetRemeberPass = function() return ") + c.stored + " end");
        if (*c.listed != '\0') {
            Fire("ADD_HISTORY_ACCOUNT", std::string("'") + c.account + "', 7");
            Fire("SELECT_HISTORY_ACCOUNT", "7");
            Fire("UPDATE_HISTORY_PASS", c.listed);
        }
        Fire("LOAD_FINISHED", "");
        EXPECT_EQ(Global("GetWindow('Logon'):FindChild('Account'):GetText()"), c.account);
        EXPECT_EQ(Global("GetWindow('Logon'):FindChild('Password'):GetText()"), c.password);
        EXPECT_EQ(Holds("GetWindow('Logon'):FindChild('Remember'):IsSelected()"), c.ticked);
        // The card's line in the log (UTF-8 there) tells the same.
        const std::string log = win32::Utf8ToGbk(LogText());
        const std::size_t line = log.rfind("UI: logon card: ");
        ASSERT_NE(line, std::string::npos);
        EXPECT_EQ(log.substr(line, log.find('\n', line) - line),
                  std::string("UI: logon card: 记住密码 ") + (c.ticked ? "ticked" : "unticked") + ", password " +
                      (*c.password != '\0' ? "filled" : "empty"));
    }

    // The box as it is goes with each log-on from the card.
    RecordCalls("SetRemeberPass, Login, RegisterGuestAccount");
    for (const bool ticked : {true, false}) {
        Run(std::string("GetWindow('Logon'):FindChild('Remember'):SetSelected(") + (ticked ? "true" : "false") + ")");
        Run("__calls = {}");
        Click("Login");
        Click("Guest");
        // The box set here is the user's choice, not the card's filling: no "as stored".
        const std::string told = std::string("SetRemeberPass ") + (ticked ? "true" : "false") + " false";
        EXPECT_EQ(Global("__calls[1]"), told);
        EXPECT_EQ(Global("__calls[2]"), "Login demo2 ");
        EXPECT_EQ(Global("__calls[3]"), told);
        EXPECT_EQ(Global("__calls[4]"), "RegisterGuestAccount");
    }
    EXPECT_TRUE(ScriptErrors().empty()) << ScriptErrors().front();
}

// The log-on card shows what is stored each time it comes back (a log-off or any end of a
// sign-in, a failed log-on, 清除记录): demo3 saved with "记住密码" in this run is offered
// after demo2 came and went, typed or chosen, ticked and with its password; 登录 as it shows
// stores the same. The box left as the card filled it keeps what the account has stored
// (never an empty password over a kept one); unticked by the user, it does not. After
// 清除记录 the list offers the account of the next log-on at once. The program's store
// stands in as script functions: the saved accounts and what "Users.dat" remembers.
TEST_F(Interface, TheCardShowsWhatIsStoredEachTimeItComesBack)
{
    Run(R"(
        __saved = {}  -- by user id: { account, password }
        __users = { false, '', '' }
        ListHistoryAccounts = function()
            for id = 1, 9 do
                if __saved[id] then __fire('ADD_HISTORY_ACCOUNT', __saved[id][1], id) end
            end
        end
        UpdateUserPassWord = function(id)
            if __saved[id] then __fire('UPDATE_HISTORY_PASS', __saved[id][2], __saved[id][1]) end
        end
        GetRemeberPass = function() return __users[1], __users[2], __users[3] end
        DelHistoryAccount = function() __saved = {} __users = { false, '', '' } end
    )");
    RecordCalls("SetRemeberPass, Login");
    // Typed as the user types: the box clicked, what it holds taken away, then the keys. The
    // clicks land on the box's left and right in turn: two in one place within the GUI's
    // double-click time would make a double click, which gives no keyboard.
    bool leftHalf = true;
    const auto typeAccount = [&](const std::string& text) {
        auto* box = static_cast<CEGUI::Combobox*>(
            Skarn::getWindowSys()->GetWindow("Logon")->GetGrandChild("Account")->GetCEGUIWindow());
        const CEGUI::Rectf area = box->getEditbox()->getUnclippedOuterRect().get();
        leftHalf = !leftHalf;
        ClickAt(area.d_min.d_x + area.getWidth() * (leftHalf ? 0.25f : 0.6f), area.d_min.d_y + area.getHeight() / 2);
        ASSERT_TRUE(box->getEditbox()->hasInputFocus()) << "the account box did not take the keyboard";
        Skarn::InputSys& input = Skarn::InputSys::Instance();
        input.InjectKeyDown(0xCF, 0);  // End
        input.InjectKeyUp(0xCF, 0);
        for (int i = 0; i < 12; ++i) {
            input.InjectKeyDown(0x0E, 0);  // Backspace
            input.InjectKeyUp(0x0E, 0);
        }
        for (char c : text)
            input.InjectChar(static_cast<unsigned char>(c));
    };
    // A log-on of the run from the card, stored as the program stores it, then the log-off.
    const auto loggedOnAndOff = [&](const std::string& account, const std::string& stored) {
        typeAccount(account);
        Fire("LOGON_SUCCESS", "0");
        Run(stored);
        Fire("BACK_TO_RELOGON", "");
    };
    const auto shown = [this] {
        return Global("GetWindow('Logon'):FindChild('Account'):GetText()") + " " +
               (Holds("GetWindow('Logon'):FindChild('Remember'):IsSelected()") ? "ticked" : "unticked") + " '" +
               Global("GetWindow('Logon'):FindChild('Password'):GetText()") + "'";
    };
    const auto logOnAsShown = [this] {
        Run("__calls = {}");
        Click("LogonScreen/Logon/Login");
        return Global("table.concat(__calls, ';')");
    };

    Fire("SHOW_LOGIN_IN", "true");
    loggedOnAndOff("demo3", "__saved[3] = { 'demo3', '123456' } __users = { true, 'demo3', '123456' }");
    EXPECT_EQ(SavedAccountsListed(), "demo3");
    EXPECT_EQ(shown(), "demo3 ticked '123456'");
    typeAccount("demo2");
    EXPECT_EQ(shown(), "demo2 ticked ''") << "demo3's password stayed for demo2";
    loggedOnAndOff("demo2", "__saved[2] = { 'demo2', '' } __users = { false, '', '' }");
    EXPECT_EQ(SavedAccountsListed(), "demo2,demo3");
    EXPECT_EQ(shown(), "demo2 unticked ''");

    typeAccount("demo3");
    EXPECT_EQ(shown(), "demo3 ticked '123456'");
    EXPECT_EQ(logOnAsShown(), "SetRemeberPass true true;Login demo3 123456");
    ChooseSavedAccount(0);
    EXPECT_EQ(shown(), "demo2 unticked ''");
    ChooseSavedAccount(1);
    EXPECT_EQ(shown(), "demo3 ticked '123456'");

    // A failed log-on brings the card back with what is stored, not what was typed.
    Run("GetWindow('Logon'):FindChild('Password'):SetText('wrong1')");
    Fire("SHOW_LOGIN_IN", "true");
    EXPECT_EQ(shown(), "demo3 ticked '123456'");

    // Unticked by the user: the password is to be forgotten.
    Click("LogonScreen/Logon/Remember");
    EXPECT_EQ(logOnAsShown(), "SetRemeberPass false false;Login demo3 123456");
    // demo2 gains a password behind the card's back: the card, unticked as it filled it,
    // asks to keep what is stored.
    ChooseSavedAccount(0);
    Run("__saved[2][2] = 'kept22'");
    Run("GetWindow('Logon'):FindChild('Password'):SetText('123456')");
    EXPECT_EQ(logOnAsShown(), "SetRemeberPass false true;Login demo2 123456");

    // 清除记录, then demo1 with "记住密码": offered at once.
    Click("LogonScreen/Logon/ClearAccounts");
    Click("MessageBox/OK");
    EXPECT_EQ(SavedAccountsListed(), "");
    EXPECT_EQ(shown(), " unticked ''");
    loggedOnAndOff("demo1", "__saved[1] = { 'demo1', '123456' } __users = { true, 'demo1', '123456' }");
    EXPECT_EQ(SavedAccountsListed(), "demo1");
    ChooseSavedAccount(0);
    EXPECT_EQ(shown(), "demo1 ticked '123456'");
    EXPECT_TRUE(ScriptErrors().empty()) << ScriptErrors().front();
}

// The profile's "hidden" state goes back as it is: a save that changes only the nickname
// neither hides a shown profile nor shows a hidden one, however often the user saves.
TEST_F(Interface, SavingTheProfileKeepsWhetherItIsHidden)
{
    Fire("LOGON_SUCCESS", "0");
    Run("Ui.OpenPanel('Settings')");
    Run("__hidden = {} SaveMyBasicInfo = function(...) local a = {...} table.insert(__hidden, tostring(a[4])) end");
    SelfUserRecord& self = GetSelfUserRecord();
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "hidden" : "shown");
        self.wStatus = hidden ? SelfUserRecord::kStatusHideInfo : 0;
        Run("__hidden = {} Settings.SaveProfile() Settings.SaveProfile()");
        EXPECT_EQ(Global("table.concat(__hidden, ',')"), hidden ? "1,1" : "0,0");
    }
    self.wStatus = 0;
    EXPECT_TRUE(ScriptErrors().empty()) << ScriptErrors().front();
}

// A seat's tooltip tells what a click on it does: sit down, stand up (the own seat) or
// nothing but who sits there. A tooltip goes when the pointer leaves the lobby's window or
// a dialog comes over it, and does not come back until the pointer rests on a window again.
// An emptied seat is a free seat at once, in its name and its tooltip.
TEST_F(Interface, SeatTooltipsTellTheClickAndGoWhenThePointerLeaves)
{
    CRoomHostStandIn host;
    CStandInRoom* room = OpenRoom101(host);
    ASSERT_NE(room, nullptr);
    room->m_dwSelfUserID = 800;
    RoomUserView self;
    self.dwUserID = 800;
    self.strNickName = "演示一号";
    self.wTableID = 0;
    self.wChairID = 2;
    self.cbUserStatus = 2;
    room->m_Users[800] = self;
    const int handle = GetRoomUserHandles().HandleOf({room, 10, 101, 800});
    Fire("LOGON_SUCCESS", "0");
    {
        const CFiringRoomScope firing(RoomKey{10, 101});
        Fire("SHOW_ROOM_TABLES", "30, 10, 101, '斗地主新手1', 0, 3");
        Fire("ADD_USER_ITEM", "'演示一号', " + std::to_string(handle) + ", '1000', 3, 0, 1, '贫农', false");
        Fire("ROOM_USER_COME", "'阿强', 0, 1, 0, 2, '', 0, false, 0");
    }
    const auto tip = [this](const char* seat) {
        return Global(std::string("GetWindow('Tile1'):FindChild('") + seat + "'):GetProperty('TooltipText')");
    };
    EXPECT_EQ(tip("Seat0"), "1号位：点击坐下");
    EXPECT_EQ(tip("Seat1"), "阿强（2号位）：已有玩家");
    {
        const CFiringRoomScope firing(RoomKey{10, 101});
        Fire("ROOM_USER_COME", "'演示一号', 0, 2, 0, 2, '', 0, false, 0");
    }
    EXPECT_EQ(tip("Seat2"), "演示一号（3号位）：你的座位，点击站起");
    room->m_Users[800].cbUserStatus = 5;
    {
        const CFiringRoomScope firing(RoomKey{10, 101});
        Fire("USER_STATUS_CHANGE", "0, 2, 5, 0");
    }
    EXPECT_EQ(tip("Seat2"), "演示一号（3号位）：你的座位，游戏中");

    // The tooltip at the pointer, then the pointer leaves. (Frames as the program runs them:
    // the GUI's time, then what the tooltip may show.)
    CEGUI::GUIContext& context = CEGUI::System::getSingleton().getDefaultGUIContext();
    const auto pulse = [] {
        for (int i = 0; i < 20; ++i)
            Skarn::getTimerSys()->Update(0.1f);
    };
    Run("__left, __top, __right, __bottom = GetWindow('Tile1'):FindChild('Seat0'):GetScreenRect()");
    Skarn::InputSys::Instance().InjectMouseMove(std::stof(Global("(__left + __right) / 2")) / kDisplayWidth,
                                                std::stof(Global("(__top + __bottom) / 2")) / kDisplayHeight, 0, 0);
    pulse();
    CEGUI::Tooltip* tooltip = context.getDefaultTooltipObject();
    ASSERT_NE(tooltip, nullptr);
    ASSERT_TRUE(tooltip->isVisible());
    Skarn::InputSys::Instance().InjectMouseLeave();
    pulse();
    EXPECT_FALSE(tooltip->isVisible());

    // A seat that empties: its name and its tooltip become a free seat's at once.
    {
        const CFiringRoomScope firing(RoomKey{10, 101});
        Fire("ROOM_USER_LEAVE", "0, 1, 0, 3");
    }
    EXPECT_EQ(Global("GetWindow('Tile1'):FindChild('Seat1'):GetText()"), "空位");
    EXPECT_EQ(tip("Seat1"), "2号位：点击坐下");
    EXPECT_TRUE(ScriptErrors().empty()) << ScriptErrors().front();
}

}  // namespace

// The wheel over the room's user list scrolls it, down and back up.
TEST_F(Interface, TheWheelScrollsTheRoomsUserList)
{
    Fire("LOGON_SUCCESS", "0");
    const CFiringRoomScope firing(RoomKey{10, 101});
    Fire("SHOW_ROOM_TABLES", "30, 10, 101, '斗地主新手1', 0, 3");
    for (int handle = 1; handle <= 40; ++handle)
        Fire("ADD_USER_ITEM", "'游客" + std::to_string(handle) + "', " + std::to_string(handle) + ", '0', 1, -1, 1, '', false");
    Run("Room.DrawUsers()");
    auto* list = dynamic_cast<CEGUI::MultiColumnList*>(Skarn::getWindowSys()->GetWindow("RoomUsers")->GetCEGUIWindow());
    ASSERT_NE(list, nullptr);
    CEGUI::Scrollbar* bar = list->getVertScrollbar();
    ASSERT_TRUE(bar->isEffectiveVisible()) << "forty users are more than the list shows";
    ASSERT_EQ(bar->getScrollPosition(), 0.0f);

    const Skarn::Rect r = Skarn::getWindowSys()->GetWindow("RoomUsers")->GetAbsoluteRect();
    Skarn::InputSys::Instance().InjectMouseMove((r.left + r.right) / 2, (r.top + r.bottom) / 2, 0, 0);
    Skarn::InputSys::Instance().InjectMouseWheel(-1.0f, 0);
    const float down = bar->getScrollPosition();
    EXPECT_GT(down, 0.0f);
    Skarn::InputSys::Instance().InjectMouseWheel(-2.0f, 0);
    EXPECT_GT(bar->getScrollPosition(), down);
    Skarn::InputSys::Instance().InjectMouseWheel(3.0f, 0);
    EXPECT_EQ(bar->getScrollPosition(), 0.0f);
    EXPECT_TRUE(ScriptErrors().empty()) << ScriptErrors().front();
}

// A guest has no bank: the panel says so in place of its pages and offers nothing to send;
// an account signed in after the guest has the bank's pages again.
TEST_F(Interface, TheBankTellsAGuestItHasNoneAndOffersNothing)
{
    constexpr int kEscape = 0x01;
    for (const bool guest : {true, false, true}) {
        SCOPED_TRACE(guest ? "a guest" : "an account");
        GetSelfUserRecord().wStatus = guest ? SelfUserRecord::kStatusGuest : 0;
        Fire("LOGON_SUCCESS", "0");
        Click("OpenBank");
        ASSERT_TRUE(Holds("Ui.IsPanelOpen('Bank')"));
        EXPECT_EQ(Holds("GetWindow('BankPanel'):FindChild('GuestNote'):IsVisible()"), guest);
        EXPECT_EQ(Holds("GetWindow('BankPanel'):FindChild('Tabs'):IsVisible()"), !guest);
        EXPECT_EQ(Holds("GetWindow('BankPanel'):FindChild('Refresh'):IsVisible()"), !guest);
        if (guest) {
            EXPECT_EQ(Global("GetWindow('BankPanel'):FindChild('GuestNote'):GetText()"), "该账号属于游客账号，银行功能不能使用!");
        }
        PressKey(kEscape);
        EXPECT_FALSE(Holds("Ui.IsPanelOpen('Bank')")) << "Escape closes it";
        Fire("BACK_TO_RELOGON", "");
    }
    GetSelfUserRecord().wStatus = 0;
    EXPECT_TRUE(ScriptErrors().empty()) << ScriptErrors().front();
}

namespace {

constexpr int kReturnKey = 0x1C, kTabKey = 0x0F, kEscapeKey = 0x01;

// Types a text into what has the keyboard, a character at a time, as the user does.
void TypeKeys(const std::string& text)
{
    for (const char c : text)
        Skarn::InputSys::Instance().InjectChar(static_cast<unsigned char>(c));
}

}  // namespace

// The interface's forms after a refusal of a password typed: the box is emptied and has the
// keyboard once the notice is answered (by Return, as the user does), so the password typed
// again as told is sent whole, not added to the wrong one. The bank's 存取 (sent by Return
// and by a click), its 赠送, its game card and its password change (two new passwords that
// differ, then the old one refused), each twice; the settings' log-on password and
// protection forms, and the registration card, on the refusals the program tells for them.
class PasswordRefusal : public Interface {
protected:
    void SetUp() override
    {
        Interface::SetUp();
        Fire("LOGON_SUCCESS", "0");
        RecordCalls("WithDrawGold, SendGold, UseGameCard, ChangeBankPass");
    }
    // The window of a script expression, as the GUI knows it.
    Skarn::Window* Box(const std::string& expression)
    {
        Run("__name = (" + expression + "):GetAbsoluteName()");
        return Skarn::getWindowSys()->GetWindow(Global("__name"));
    }
    std::string TextOf(const std::string& expression) { return Global("(" + expression + "):GetText()"); }
    std::string LastCall() { return Global("__calls[#__calls]"); }
    // The program refuses a password as it does: a notice with the cause "password".
    void RefusePassword(const char* text) { Fire("SHOW_ERROR_STR", std::string("10, '") + text + "', 'password'"); }
    // The refusal's notice is shown; Return answers it.
    void AnswerNotice(const std::string& text)
    {
        ASSERT_EQ(Global("Dialogs.current and Dialogs.current.text"), text);
        PressKey(kReturnKey);
        ASSERT_TRUE(Holds("Dialogs.current == nil"));
    }
    // The box is empty and has the keyboard.
    void ExpectRetyping(const std::string& expression)
    {
        EXPECT_EQ(TextOf(expression), "") << expression;
        EXPECT_TRUE(HasKeyboard(Box(expression))) << expression;
    }
};

TEST_F(PasswordRefusal, TheBanksPasswordsAreTypedAgainWhole)
{
    const std::string save = "GetWindow('BankPanel'):FindChild('SaveTab')";
    const std::string password = save + ":FindChild('Password')";
    const std::string wrong = Global("Dialogs.ErrorText(3)");
    Click("OpenBank");
    ASSERT_TRUE(HasKeyboard(Box(save + ":FindChild('Amount')")));
    TypeKeys("300");
    PressKey(kTabKey);
    ASSERT_TRUE(HasKeyboard(Box(password)));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Return withdraws; the server refuses the password (error 3 of the system table).
        TypeKeys("654320");
        PressKey(kReturnKey);
        ASSERT_EQ(LastCall(), "WithDrawGold 300 654320");
        Fire("SHOW_ERROR_ID_MESSAGE", "3");
        AnswerNotice(wrong);
        ExpectRetyping(password);
        TypeKeys("654321");
        PressKey(kReturnKey);
        EXPECT_EQ(LastCall(), "WithDrawGold 300 654321") << "the password typed again went whole";
        Fire("SHOW_ERROR_ID_MESSAGE", "3");
        AnswerNotice(wrong);
        // 取出 clicked (the keyboard goes to the button): the notice gives it to the box.
        TypeKeys("111111");
        Click(Global(save + ":FindChild('Withdraw'):GetAbsoluteName()").c_str());
        ASSERT_EQ(LastCall(), "WithDrawGold 300 111111");
        Fire("SHOW_ERROR_ID_MESSAGE", "3");
        AnswerNotice(wrong);
        ExpectRetyping(password);
    }
    // An empty password is refused by the lobby itself, the same way.
    RefusePassword("银行密码不能为空，请重新输入。");
    AnswerNotice("银行密码不能为空，请重新输入。");
    ExpectRetyping(password);

    // 赠送: the question answered by Return, the password refused by the server.
    const std::string send = "GetWindow('BankPanel'):FindChild('SendTab')";
    Run("GetWindow('BankPanel'):FindChild('Tabs'):SetSelectedTab(1)");
    Run(send + ":FindChild('Receiver'):SetText('800002') " + send + ":FindChild('Amount'):SetText('1000')");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Run(send + ":FindChild('Password'):Activate()");
        TypeKeys("x1");
        PressKey(kReturnKey);  // 赠送
        PressKey(kReturnKey);  // its question
        ASSERT_EQ(LastCall(), "SendGold 800002 1000 x1");
        Fire("SHOW_ERROR_ID_MESSAGE", "3");
        AnswerNotice(wrong);
        ExpectRetyping(send + ":FindChild('Password')");
        TypeKeys("654321");
        PressKey(kReturnKey);
        PressKey(kReturnKey);
        EXPECT_EQ(LastCall(), "SendGold 800002 1000 654321");
    }

    // A game card refused (error 11: its number or password): its password is typed again.
    const std::string card = "GetWindow('BankPanel'):FindChild('ExchangeTab')";
    Run("GetWindow('BankPanel'):FindChild('Tabs'):SetSelectedTab(3)");
    Run(card + ":FindChild('Card'):SetText('1234')");
    Run(card + ":FindChild('CardPassword'):Activate()");
    TypeKeys("9999");
    PressKey(kReturnKey);
    ASSERT_EQ(LastCall(), "UseGameCard 1234 9999");
    Fire("SHOW_ERROR_ID_MESSAGE", "11");
    PressKey(kReturnKey);
    ExpectRetyping(card + ":FindChild('CardPassword')");
    // Another refusal (not of a password) leaves what was typed.
    TypeKeys("5678");
    Fire("SHOW_ERROR_ID_MESSAGE", "4");
    PressKey(kReturnKey);
    EXPECT_EQ(TextOf(card + ":FindChild('CardPassword')"), "5678");

    // The bank password's change: two new passwords that differ send the user back to the new
    // one; the old one refused (the program's answer to 23/11) back to the old one.
    const std::string change = "GetWindow('BankPanel'):FindChild('PasswordTab')";
    Run("GetWindow('BankPanel'):FindChild('Tabs'):SetSelectedTab(4)");
    ASSERT_TRUE(HasKeyboard(Box(change + ":FindChild('Old')")));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        TypeKeys("111111");
        PressKey(kTabKey);
        TypeKeys("222222");
        PressKey(kTabKey);
        TypeKeys("222223");
        PressKey(kReturnKey);
        AnswerNotice("两次输入的新密码不一致，请重新输入！");
        ExpectRetyping(change + ":FindChild('New')");
        EXPECT_EQ(TextOf(change + ":FindChild('Confirm')"), "");
        EXPECT_EQ(TextOf(change + ":FindChild('Old')"), "111111");
        TypeKeys("222222");
        PressKey(kTabKey);
        TypeKeys("222222");
        PressKey(kReturnKey);
        ASSERT_EQ(LastCall(), "ChangeBankPass 111111 222222");
        Fire("BANK_PASS_CHANGE", "'222222'");
        RefusePassword("修改密码失败，请确认旧密码是否正确！");
        AnswerNotice("修改密码失败，请确认旧密码是否正确！");
        ExpectRetyping(change + ":FindChild('Old')");
    }
    EXPECT_TRUE(ScriptErrors().empty()) << ScriptErrors().front();
}

TEST_F(PasswordRefusal, TheSettingsAndTheRegistrationCardTakeTheUserBackToThePassword)
{
    // The program refuses as it does for these forms (a wrong current password, none given, a
    // registration password that is too short).
    Run("ChangeLogonPassword = function(old, new) __fire('SHOW_ERROR_STR', 10, '当前密码错误，请输入正确的当前密码！', 'password') end "
        "ChangePasswordProtectInfo = function() __fire('SHOW_ERROR_STR', 10, '请输入你当前的登入密码！', 'password') end "
        "RegisterAccount = function() __fire('SHOW_ERROR_STR', 10, '游戏密码长度最短为 6 位字符，请重新输入游戏密码！', 'password') end");
    const std::string security = "GetWindow('SettingsPanel'):FindChild('SecurityTab')";
    Fire("SHOW_BIND_WINDOW", "1");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(HasKeyboard(Box(security + ":FindChild('Old')")));
        TypeKeys("wrong1");
        PressKey(kTabKey);
        TypeKeys("abcdef");
        PressKey(kTabKey);
        TypeKeys("abcdef");
        PressKey(kReturnKey);
        AnswerNotice("当前密码错误，请输入正确的当前密码！");
        ExpectRetyping(security + ":FindChild('Old')");
        EXPECT_EQ(TextOf(security + ":FindChild('New')"), "");
    }
    Run(security + ":FindChild('Current'):Activate()");
    PressKey(kReturnKey);
    AnswerNotice("请输入你当前的登入密码！");
    ExpectRetyping(security + ":FindChild('Current')");
    PressKey(kEscapeKey);

    // The registration card: passwords that differ, then one too short.
    Run("Logon.Show()");
    Click("LogonScreen/Logon/Register");
    const std::string card = "GetWindow('LogonScreen'):FindChild('Register')";
    Run(card + ":FindChild('Account'):SetText('newcomer') " + card + ":FindChild('Nickname'):SetText('新人')");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Run(card + ":FindChild('Password'):Activate()");
        TypeKeys("123");
        PressKey(kTabKey);
        TypeKeys("124");
        PressKey(kReturnKey);
        AnswerNotice("两次输入的密码不一致，请重新输入！");
        ExpectRetyping(card + ":FindChild('Password')");
        EXPECT_EQ(TextOf(card + ":FindChild('Confirm')"), "");
        TypeKeys("12345");
        PressKey(kTabKey);
        TypeKeys("12345");
        PressKey(kReturnKey);
        AnswerNotice("游戏密码长度最短为 6 位字符，请重新输入游戏密码！");
        ExpectRetyping(card + ":FindChild('Password')");
        EXPECT_EQ(TextOf(card + ":FindChild('Confirm')"), "");
    }
    EXPECT_TRUE(ScriptErrors().empty()) << ScriptErrors().front();
}
