/*
 * Tells the script GUI to show or hide its status-progress pop-up. Each start and stop fires one
 * named event through the single UI group interface and returns true. The room forms pass the
 * room's kind and server id widened to int, so a stop can match the start of the same room. The
 * accessor hands out one shared instance.
 */
#include "foundation/StatusProgress.h"

#include "platform/skarn/UIGroupInterface.h"

// The second argument is ignored, so the event carries only the text and the value.
bool CStatusProgress::StartStatusProgress(const char* text, int, int value)
{
    Skarn::CUIGroupInterface::Instance().FireUiEvent("START_STATUS_PROGRESS", text, value);
    return true;
}

bool CStatusProgress::StartCancellableProgress(const char* text, int value)
{
    Skarn::CUIGroupInterface::Instance().FireUiEvent("START_STATUS_PROGRESS", text, value, true);
    return true;
}

bool CStatusProgress::StartRoomEntryProgress(const char* text, std::uint16_t kindId, std::uint16_t serverId)
{
    // The third value "room" is fixed, and the stored value is always 0.
    Skarn::CUIGroupInterface::Instance().FireUiEvent("START_STATUS_PROGRESS", text, 0, "room", static_cast<int>(kindId),
                                                     static_cast<int>(serverId));
    return true;
}

bool CStatusProgress::StopRoomEntryProgress(std::uint16_t kindId, std::uint16_t serverId)
{
    Skarn::CUIGroupInterface::Instance().FireUiEvent("STOP_STATUS_PROGRESS", static_cast<int>(kindId),
                                                     static_cast<int>(serverId));
    return true;
}

bool CStatusProgress::StopStatusProgress(int)
{
    // This goes through onGameEvent with no values, unlike the other methods here, so handlers
    // receive only the event name.
    Skarn::CUIGroupInterface::Instance().onGameEvent("STOP_STATUS_PROGRESS");
    return true;
}

CStatusProgress& AfxGetStatusProgress()
{
    // This function-local static is built on the first call and shared by every later caller.
    static CStatusProgress progress;
    return progress;
}
