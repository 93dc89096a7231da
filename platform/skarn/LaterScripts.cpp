/*
 * Holds the interface's later script files in one GUI-thread State until the engine asks for them.
 * Add runs files at once unless hold is set; otherwise it appends them to the queue. RunNow drains
 * the whole queue and RunNext runs one file; both refuse to start while a run is under way, and
 * both hand the kept events to CUIGroupInterface once the queue is empty. The count of live
 * StartScopes, the queue and the running flag decide KeepsEvents and BeforeOutsideCall.
 */
#include "platform/skarn/LaterScripts.h"

#include "platform/skarn/GuiCore.h"
#include "platform/skarn/UIGroupInterface.h"

namespace Skarn::LaterScripts {

namespace {

// GUI thread only.
struct State {
    bool hold = false;
    bool running = false;
    int starting = 0;  // live start scopes
    std::vector<std::string> queued;
};

State& Current()
{
    static State state;
    return state;
}

bool RunFiles(const std::vector<std::string>& files)
{
    bool all = true;
    for (const std::string& file : files)
        all = RunInterfaceScript(file) && all;
    return all;
}

}  // namespace

void HoldUntilFirstFrame(bool hold)
{
    Current().hold = hold;
    if (!hold)
        Drop();
}

bool Add(const std::vector<std::string>& files)
{
    State& state = Current();
    if (!state.hold)
        return RunFiles(files);
    state.queued.insert(state.queued.end(), files.begin(), files.end());
    return true;
}

bool Pending()
{
    return !Current().queued.empty();
}

void RunNow()
{
    State& state = Current();
    if (state.running || state.queued.empty())
        return;
    // Set before any script runs, so a script that reaches RunNow, RunNext or BeforeOutsideCall
    // again returns at once.
    state.running = true;
    const std::vector<std::string> files = std::move(state.queued);
    state.queued.clear();
    RunFiles(files);
    CUIGroupInterface::Instance().GiveKeptEvents();
    state.running = false;
}

std::string RunNext()
{
    State& state = Current();
    if (state.running || state.queued.empty())
        return {};
    state.running = true;
    const std::string file = state.queued.front();
    state.queued.erase(state.queued.begin());
    RunInterfaceScript(file);
    if (state.queued.empty())
        CUIGroupInterface::Instance().GiveKeptEvents();
    state.running = false;
    return file;
}

void Drop()
{
    Current().queued.clear();
    CUIGroupInterface::Instance().DropKeptEvents();
}

bool KeepsEvents()
{
    const State& state = Current();
    return !state.queued.empty() && state.starting > 0 && !state.running;
}

void BeforeOutsideCall()
{
    const State& state = Current();
    if (state.starting == 0 && !state.running && !state.queued.empty())
        RunNow();
}

StartScope::StartScope() { ++Current().starting; }

StartScope::~StartScope() { --Current().starting; }

}  // namespace Skarn::LaterScripts
