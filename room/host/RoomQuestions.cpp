#include "room/host/RoomQuestions.h"

#include "platform/kavrel/MessageBox.h"
#include "platform/win32/MessageQueue.h"

CRoomQuestions::~CRoomQuestions()
{
    DestroyWindow();
}

void CRoomQuestions::AskYesNo(const char* text, const char* caption, std::function<void(bool yes)> answer)
{
    if (!IsWindow() && !Create())
        return;
    m_waiting.push_back({text != nullptr ? text : "", caption != nullptr ? caption : "", std::move(answer)});
    if (!m_showing)
        PostMessage(kMsgAsk);
}

LRESULT CRoomQuestions::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kMsgAsk) {
        ShowNext();
        return 0;
    }
    return CWindow::WindowProc(message, wParam, lParam);
}

void CRoomQuestions::ShowNext()
{
    if (m_showing || m_waiting.empty())
        return;
    Question question = std::move(m_waiting.front());
    m_waiting.pop_front();
    m_showing = true;
    const int button = Kavrel::ShowMessageBox(question.text.c_str(), Kavrel::MB_YESNO | Kavrel::MB_ICONQUESTION, 0,
                                              nullptr, question.caption.empty() ? nullptr : question.caption.c_str());
    m_showing = false;
    if (question.answer)
        question.answer(button == Kavrel::IDYES);
    if (!m_waiting.empty())
        PostMessage(kMsgAsk);
}
