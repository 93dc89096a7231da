#include "platform/kavrel/MessageBox.h"

#include "platform/kavrel/KavrelText.h"
#include "platform/win32/CodePage.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Kavrel {

namespace {

MessageBoxHook& Hook()
{
    static MessageBoxHook hook;
    return hook;
}

constexpr int kButton2 = 3;  // the second button's id in the template
constexpr UINT_PTR kCountDownTimer = 1;

void CopyText(char* out, std::size_t size, const char* text)
{
    const std::string_view view = text != nullptr ? text : "";
    const std::size_t length = win32::GbkCutLength(view, size - 1);
    std::memcpy(out, view.data(), length);
    out[length] = '\0';
}

// The template: the text beside the icon, the buttons at the bottom right.
DlgTemplate MakeTemplate(const tagMesssageBox& box)
{
    const QString text = FromGbk(box.szText);
    const int lines = std::clamp(static_cast<int>(text.size()) / 26 + static_cast<int>(text.count('\n')) + 1, 1, 8);
    const int height = 40 + lines * 10;
    const unsigned buttons = box.uStyle & 0x0F;
    DlgTemplate t;
    t.cx = 200;
    t.cy = height;
    t.title = box.szTitle;
    t.style = kDlgCaption;
    t.items.push_back({1000, ControlKind::Static, 40, 10, 150, lines * 10, box.szText});
    if (buttons == MB_OKCANCEL || buttons == MB_YESNO) {
        const bool yes = buttons == MB_YESNO;
        t.items.push_back({yes ? IDYES : IDOK, ControlKind::DefButton, 86, height - 20, 50, 14, yes ? "是" : "确定"});
        t.items.push_back({yes ? IDNO : IDCANCEL, ControlKind::Button, 142, height - 20, 50, 14, yes ? "否" : "取消"});
    } else {
        t.items.push_back({IDOK, ControlKind::DefButton, 142, height - 20, 50, 14, "确定"});
    }
    (void)kButton2;
    return t;
}

}  // namespace

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook)
{
    MessageBoxHook previous = std::move(Hook());
    Hook() = std::move(hook);
    return previous;
}

CDlgMessageBox::CDlgMessageBox(const tagMesssageBox& box, QWidget* parent)
    : CSkinDialogEx(MakeTemplate(box), parent), m_box(box)
{
    // The template keeps pointers into m_box's texts: point them at our own copy.
    m_template.title = m_box.szTitle;
    m_template.items[0].text = m_box.szText;
    OnCommand(IDYES, [this] { EndDialog(IDYES); });
    OnCommand(IDNO, [this] { EndDialog(IDNO); });
}

bool CDlgMessageBox::OnInitDialog()
{
    CSkinDialogEx::OnInitDialog();
    if (m_box.bAutoClose && m_box.uSeconds > 0) {
        m_secondsLeft = m_box.uSeconds;
        ShowCountDown();
        SetTimer(kCountDownTimer, 1000);
    }
    return true;
}

void CDlgMessageBox::ShowCountDown()
{
    const int id = (m_box.uStyle & 0x0F) == MB_YESNO ? IDYES : IDOK;
    const char* label = id == IDYES ? "是" : "确定";
    char text[32];
    std::snprintf(text, sizeof text, "%s(%u)", label, m_secondsLeft);
    SetDlgItemText(id, text);
}

void CDlgMessageBox::OnTimer(UINT_PTR id)
{
    if (id != kCountDownTimer)
        return;
    if (m_secondsLeft > 0)
        --m_secondsLeft;
    if (m_secondsLeft == 0) {
        KillTimer(kCountDownTimer);
        SendCommand((m_box.uStyle & 0x0F) == MB_YESNO ? IDYES : IDOK);
        return;
    }
    ShowCountDown();
}

void CDlgMessageBox::OnPaint(QPainter& painter)
{
    QStyle::StandardPixmap icon = QStyle::SP_MessageBoxInformation;
    switch (m_box.uStyle & 0xF0) {
    case MB_ICONERROR: icon = QStyle::SP_MessageBoxCritical; break;
    case MB_ICONQUESTION: icon = QStyle::SP_MessageBoxQuestion; break;
    case MB_ICONWARNING: icon = QStyle::SP_MessageBoxWarning; break;
    default: break;
    }
    painter.drawPixmap(QRect(DluToPixelX(10), DluToPixelY(10), 32, 32), style()->standardIcon(icon).pixmap(32, 32));
}

int ShowMessageBox(const tagMesssageBox& box, QWidget* parent)
{
    tagMesssageBox shown = box;
    if (shown.szTitle[0] == '\0')
        CopyText(shown.szTitle, sizeof shown.szTitle, "提示信息");
    if (Hook())
        return Hook()(shown);
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        std::fprintf(stderr, "%s: %s\n", win32::GbkToUtf8(shown.szTitle).c_str(), win32::GbkToUtf8(shown.szText).c_str());
        return IDOK;
    }
    CDlgMessageBox dialog(shown, parent);
    return dialog.DoModal();
}

int ShowMessageBox(const char* gbkText, unsigned style, unsigned seconds, QWidget* parent, const char* gbkTitle)
{
    tagMesssageBox box;
    CopyText(box.szText, sizeof box.szText, gbkText);
    CopyText(box.szTitle, sizeof box.szTitle, gbkTitle != nullptr ? gbkTitle : "提示信息");
    box.uStyle = style;
    box.uSeconds = seconds;
    box.bAutoClose = seconds > 0;
    return ShowMessageBox(box, parent);
}

}  // namespace Kavrel
