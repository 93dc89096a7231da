#include "foundation/StatusProgress.h"

#include "platform/skarn/UIGroupInterface.h"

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

bool CStatusProgress::StartRoomEntryProgress(const char* text)
{
    Skarn::CUIGroupInterface::Instance().FireUiEvent("START_STATUS_PROGRESS", text, 0, "room");
    return true;
}

bool CStatusProgress::StopStatusProgress(int)
{
    Skarn::CUIGroupInterface::Instance().onGameEvent("STOP_STATUS_PROGRESS");
    return true;
}

CStatusProgress& AfxGetStatusProgress()
{
    static CStatusProgress progress;
    return progress;
}
