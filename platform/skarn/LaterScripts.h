// The interface's scripts that its first screen does not need. The root script names them
// with LoadScriptsLater(file, ...); they run there and then, unless the program holds them
// until its first frame is drawn (and runs them one a frame from there on): that frame then
// does not wait for the windows they build. While they wait:
// - an event fired during the program's start (while a StartScope lives) runs the handlers
//   registered so far and is kept; once the scripts have run, the handlers they registered
//   get it too, in order, as if the scripts had been loaded before it;
// - anything else that reaches the scripts from the program (an event after the start, a
//   script or a script function it runs) runs the waiting scripts first.
#pragma once

#include <string>
#include <vector>

namespace Skarn::LaterScripts {

// Whether scripts named later wait for RunNow (the engine calls it after its first frame)
// instead of running at once. Off by default; turning it off drops what waits.
void HoldUntilFirstFrame(bool hold);
// From the root script: runs the files now (false when one cannot be read or fails, both
// logged), or queues them while held.
bool Add(const std::vector<std::string>& files);
bool Pending();
// Runs the queued scripts in order, then gives the kept events to the handlers registered
// since each was fired. Does nothing when none wait or while they are running.
void RunNow();
// Runs the first queued script only (the kept events go after the last one); its name, or
// "" when none waits.
std::string RunNext();
// Forgets the queued scripts and the kept events (the interface is taken down).
void Drop();

// For the ways into the scripts: whether an event fired now is kept for the waiting scripts
// (they wait and the program is starting).
bool KeepsEvents();
// Before a way into the scripts from the program: runs the waiting scripts unless the
// program is starting or they are running.
void BeforeOutsideCall();

// The program's start: while one lives, events do not run the waiting scripts first.
class StartScope {
public:
    StartScope();
    ~StartScope();
    StartScope(const StartScope&) = delete;
    StartScope& operator=(const StartScope&) = delete;
};

}  // namespace Skarn::LaterScripts
