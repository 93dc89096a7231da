// The rooms' yes/no questions in the program: each question waits until the message that
// asked it has been handled, then shows as a skinned message box; its answer runs after
// the box closes. One box at a time, in the order asked. The answer never runs inside the
// handler that asked, so a room that closed meanwhile is looked up again, never reached
// through a stale pointer (RoomSession's questions check their room).
#pragma once

#include <deque>
#include <string>

#include "platform/win32/Window.h"
#include "room/session/RoomEnvironment.h"

class CRoomQuestions final : public win32::CWindow, public IRoomQuestions {
public:
    static constexpr UINT kMsgAsk = WM_USER + 32;

    CRoomQuestions() = default;
    ~CRoomQuestions() override;

    void AskYesNo(const char* text, const char* caption, std::function<void(bool yes)> answer) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct Question {
        std::string text;
        std::string caption;
        std::function<void(bool)> answer;
    };
    void ShowNext();

    std::deque<Question> m_waiting;
    bool m_showing = false;
};
