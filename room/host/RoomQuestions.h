// The rooms' yes/no questions in the program: skinned message boxes that do not wait
// (Kavrel::AskMessageBox). The call returns at once and the answer runs later, from the
// message loop, so a room that closed meanwhile is looked up again, never reached through
// a stale pointer (RoomSession's questions check their room). Questions still open when
// the host goes are withdrawn unanswered.
#pragma once

#include <memory>
#include <set>

#include "room/session/RoomEnvironment.h"

class CRoomQuestions final : public IRoomQuestions {
public:
    CRoomQuestions();
    ~CRoomQuestions();
    CRoomQuestions(const CRoomQuestions&) = delete;
    CRoomQuestions& operator=(const CRoomQuestions&) = delete;

    void AskYesNo(const char* text, const char* caption, std::function<void(bool yes)> answer) override;

private:
    // The boxes still open; shared with their answers, which may outlive this object.
    std::shared_ptr<std::set<unsigned>> m_open;
};
