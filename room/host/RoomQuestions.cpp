/*
 * Keeps the ids of open asynchronous boxes in a set shared with their answer callbacks, so the
 * destructor can withdraw those still open. Each callback removes its own id before it runs the
 * answer.
 */
#include "room/host/RoomQuestions.h"

#include "foundation/WireRecord.h"
#include "platform/kavrel/MessageBox.h"

#include <cstring>

CRoomQuestions::CRoomQuestions() : m_open(std::make_shared<std::set<unsigned>>()) {}

CRoomQuestions::~CRoomQuestions()
{
    // Withdraws from a copy, so the set can change while boxes are withdrawn.
    const std::set<unsigned> open = *m_open;
    for (unsigned id : open)
        Kavrel::WithdrawMessageBox(id);
}

void CRoomQuestions::AskYesNo(const char* text, const char* caption, std::function<void(bool yes)> answer)
{
    Kavrel::tagMesssageBox box;
    box.uStyle = Kavrel::MB_YESNO | Kavrel::MB_ICONQUESTION;
    if (text != nullptr)
        CopyWireText(box.szText, text, std::strlen(text));
    if (caption != nullptr)
        CopyWireText(box.szTitle, caption, std::strlen(caption));
    auto open = m_open;
    // The callback learns its box id through this shared cell, which is filled after AskMessageBox
    // returns.
    auto asked = std::make_shared<unsigned>(0);
    *asked = Kavrel::AskMessageBox(box, [open, asked, answer = std::move(answer)](int button) {
        open->erase(*asked);
        if (answer)
            answer(button == Kavrel::IDYES);
    });
    m_open->insert(*asked);
}
