// The two status-progress events of the script GUI: the "please wait" pop-up that the
// scripts show while the lobby connects or loads. Lobby, room and shell code all use it.
#pragma once

class CStatusProgress {
public:
    // Fires "START_STATUS_PROGRESS" with the text and the value (seconds to show it).
    // Always true.
    bool StartStatusProgress(const char* text, int ignored, int value);
    // The same with a Cancel on the pop-up (a third value, true): the log-on's progress,
    // which the user may end (the script function CancelLogonConnect).
    bool StartCancellableProgress(const char* text, int value);
    // A room's entry: the pop-up until it is stopped, with a Cancel that ends the entries
    // under way (the third value "room": the script function CancelRoomConnect). The lobby
    // stays usable meanwhile.
    bool StartRoomEntryProgress(const char* text);
    // Fires "STOP_STATUS_PROGRESS" without values. Always true.
    bool StopStatusProgress(int ignored);
};

CStatusProgress& AfxGetStatusProgress();
