/*
 * Shows skinned message boxes in two ways. ShowMessageBox runs a CDlgMessageBox modally and
 * returns the button. AskMessageBox shows a CAskedMessageBox and records it in a process-wide list
 * of AskedBox entries, each holding an id, an optional key and an answer function.
 * AnswerMessageBox takes an entry out of that list, closes its dialog later and calls the
 * function; WithdrawMessageBox does the same without the call. In both paths an installed hook, or
 * the lack of a widget application, takes the place of the screen.
 */
#include "platform/kavrel/MessageBox.h"

#include "platform/kavrel/FontManager.h"
#include "platform/kavrel/KavrelText.h"
#include "platform/kavrel/SkinAttribute.h"
#include "platform/win32/CodePage.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

namespace Kavrel {

namespace {

// Function-local static, made on first use and empty at first, so boxes go to the screen until a
// hook is set.
MessageBoxHook& Hook()
{
    static MessageBoxHook hook;
    return hook;
}

constexpr int kButton2 = 3;  // the second button's id in the template
constexpr UINT_PTR kCountDownTimer = 1;

// Null text copies as empty. At most size - 1 bytes are copied, as far as win32::GbkCutLength
// allows, and the output always ends in a NUL, so `size` must be at least 1.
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
    // The text wraps in the skin's font within the label's width: the box is as high as the
    // wrapped text, so nothing of it is cut.
    const QString text = FromGbk(box.szText);
    const QFont font =
        CFontManager::Instance().GetFont(SkinAttribute().m_strFontFace.c_str(), SkinAttribute().m_nFontSize);
    const QFontMetrics metrics(font);
    // Wraps within the label's width, converted from dialog units to pixels, and measures against
    // a very tall rectangle so the height is never clipped.
    const int textPixels =
        metrics.boundingRect(QRect(0, 0, DluToPixelX(150), 1 << 20), Qt::TextWordWrap, text).height();
    // Lines rounded up, clamped to 1..30. Example: spacing 15, text 40 px gives (40+14)/15 = 3
    // lines, then max(40, 45) = 45, and (45*2+2)/3+2 = 32 for the label's height; the box is 30 +
    // max(20, 32+4) = 66 high. A single 15 px line gives 12 and a height of 50.
    const int lines = std::clamp((textPixels + metrics.lineSpacing() - 1) / std::max(1, metrics.lineSpacing()), 1, 30);
    const int textHeight = std::max(10, (std::max(textPixels, lines * metrics.lineSpacing()) * 2 + 2) / 3 + 2);
    // The buttons keep a gap below the text, however many lines it wraps to.
    constexpr int kTextToButtons = 4;
    const int height = 30 + std::max(20, textHeight + kTextToButtons);
    // The low nibble picks the buttons; MB_OK and any value other than MB_OKCANCEL or MB_YESNO get
    // a lone OK button.
    const unsigned buttons = box.uStyle & 0x0F;
    DlgTemplate t;
    t.cx = 200;
    t.cy = height;
    t.title = box.szTitle;
    t.style = kDlgCaption;
    // The label starts at x 40, leaving room for the 32-pixel icon that OnPaint draws at 10,10.
    t.items.push_back({1000, ControlKind::Static, 40, 10, 150, textHeight, box.szText});
    if (buttons == MB_OKCANCEL || buttons == MB_YESNO) {
        const bool yes = buttons == MB_YESNO;
        // With two buttons the default one stands left of the other; a lone OK takes the
        // right-hand place at 142.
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
    // The old hook is moved out before the new one is stored, so the caller gets it back. An empty
    // function restores the screen.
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
    // The count-down needs both bAutoClose and a positive uSeconds; the struct's default of 10
    // seconds does nothing while bAutoClose stays false.
    if (m_box.bAutoClose && m_box.uSeconds > 0) {
        m_secondsLeft = m_box.uSeconds;
        ShowCountDown();
        SetTimer(kCountDownTimer, 1000);
    }
    return true;
}

void CDlgMessageBox::ShowCountDown()
{
    // The count-down is shown on the default button, Yes for a Yes/No box and OK otherwise, as
    // label(seconds).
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
    // Example with uSeconds 3: the box opens showing (3), the first two ticks show (2) and (1),
    // and the third tick stops the timer and sends the default button's command. The check keeps
    // the unsigned count from going below 0.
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
    // The second nibble picks the icon; MB_ICONINFORMATION and any unknown value keep the
    // information icon.
    switch (m_box.uStyle & 0xF0) {
    case MB_ICONERROR: icon = QStyle::SP_MessageBoxCritical; break;
    case MB_ICONQUESTION: icon = QStyle::SP_MessageBoxQuestion; break;
    case MB_ICONWARNING: icon = QStyle::SP_MessageBoxWarning; break;
    default: break;
    }
    painter.drawPixmap(QRect(DluToPixelX(10), DluToPixelY(10), 32, 32), style()->standardIcon(icon).pixmap(32, 32));
}

namespace {

// Only a title whose first byte is NUL is replaced; any other title is kept.
tagMesssageBox WithTitle(const tagMesssageBox& box)
{
    tagMesssageBox shown = box;
    if (shown.szTitle[0] == '\0')
        CopyText(shown.szTitle, sizeof shown.szTitle, "提示信息");
    return shown;
}

// No application, or a core application without widgets, counts as having no GUI.
bool HasWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

void PrintBox(const tagMesssageBox& box)
{
    std::fprintf(stderr, "%s: %s\n", win32::GbkToUtf8(box.szTitle).c_str(), win32::GbkToUtf8(box.szText).c_str());
}

// bAutoClose follows `seconds`, so 0 gives a box that never closes by itself.
tagMesssageBox MakeBox(const char* gbkText, unsigned style, unsigned seconds, const char* gbkTitle)
{
    tagMesssageBox box;
    CopyText(box.szText, sizeof box.szText, gbkText);
    CopyText(box.szTitle, sizeof box.szTitle, gbkTitle != nullptr ? gbkTitle : "提示信息");
    box.uStyle = style;
    box.uSeconds = seconds;
    box.bAutoClose = seconds > 0;
    return box;
}

}  // namespace

// Order: a hook first, then the terminal when there are no widgets (answer IDOK), and only then a
// modal dialog on the stack.
int ShowMessageBox(const tagMesssageBox& box, QWidget* parent)
{
    const tagMesssageBox shown = WithTitle(box);
    if (Hook())
        return Hook()(shown);
    if (!HasWidgets()) {
        PrintBox(shown);
        return IDOK;
    }
    CDlgMessageBox dialog(shown, parent);
    return dialog.DoModal();
}

int ShowMessageBox(const char* gbkText, unsigned style, unsigned seconds, QWidget* parent, const char* gbkTitle)
{
    return ShowMessageBox(MakeBox(gbkText, style, seconds, gbkTitle), parent);
}

// ---- boxes that do not wait ----

namespace {

struct AskedBox {
    unsigned id = 0;
    std::string key;
    tagMesssageBox box;
    MessageBoxAnswer onAnswer;
    QPointer<QWidget> dialog;  // null for a box answered by the hook or on the terminal
};

std::vector<AskedBox>& Asked()
{
    static std::vector<AskedBox> boxes;
    return boxes;
}

// Ids count up from 1. When the counter wraps, 0 is skipped, so 0 is never an open box's id.
unsigned g_lastAskedId = 0;

// Takes an open box out of the list (the list may change while its answer runs).
bool TakeAsked(unsigned id, AskedBox& out)
{
    // The entry is moved out before it is erased, so the caller holds it even if the answer
    // function then asks or answers other boxes.
    auto& boxes = Asked();
    const auto it = std::find_if(boxes.begin(), boxes.end(), [id](const AskedBox& b) { return b.id == id; });
    if (it == boxes.end())
        return false;
    out = std::move(*it);
    boxes.erase(it);
    return true;
}

void CloseAskedDialog(AskedBox& asked)
{
    // A QPointer is null once the dialog has been deleted, for example with its parent, and then
    // there is nothing to close.
    if (QWidget* dialog = asked.dialog.data()) {
        // Later, not now: the answer may come from one of the dialog's own buttons.
        dialog->hide();
        dialog->deleteLater();
    }
}

// A message box without a loop of its own: each way of closing it is an answer.
class CAskedMessageBox final : public CDlgMessageBox {
public:
    CAskedMessageBox(const tagMesssageBox& box, QWidget* parent, unsigned id)
        : CDlgMessageBox(box, parent), m_id(id), m_yesNo((box.uStyle & 0x0F) == MB_YESNO)
    {
        OnCommand(IDYES, [this] { AnswerMessageBox(m_id, IDYES); });
        OnCommand(IDNO, [this] { AnswerMessageBox(m_id, IDNO); });
    }

protected:
    void OnOK() override { AnswerMessageBox(m_id, IDOK); }
    // Close button or Escape: a Yes/No box answers IDNO, any other box IDCANCEL.
    void OnCancel() override { AnswerMessageBox(m_id, m_yesNo ? IDNO : IDCANCEL); }

private:
    unsigned m_id;
    bool m_yesNo;
};

}  // namespace

unsigned AskMessageBox(const tagMesssageBox& box, MessageBoxAnswer onAnswer, QWidget* parent, const std::string& key)
{
    // A repeated key gives back the open box's id, and the new answer function is dropped.
    if (!key.empty()) {
        for (const AskedBox& open : Asked())
            if (open.key == key)
                return open.id;
    }
    AskedBox asked;
    asked.id = ++g_lastAskedId;
    if (asked.id == 0)
        asked.id = ++g_lastAskedId;
    asked.key = key;
    asked.box = WithTitle(box);
    asked.onAnswer = std::move(onAnswer);
    const unsigned id = asked.id;

    std::optional<int> answer;
    if (Hook()) {
        answer = Hook()(asked.box);
    } else if (!HasWidgets()) {
        PrintBox(asked.box);
        answer = IDOK;
    } else {
        auto* dialog = new CAskedMessageBox(asked.box, parent, id);
        asked.dialog = dialog;
        // A box that goes with its parent is withdrawn: nobody is left to answer.
        QObject::connect(dialog, &QObject::destroyed, [id] {
            AskedBox gone;
            TakeAsked(id, gone);
        });
        if (parent != nullptr)
            dialog->setWindowModality(Qt::WindowModal);
        dialog->Create();
        dialog->show();
        dialog->raise();
    }
    // The entry is listed before any answer is delivered, so the answer finds the box open.
    Asked().push_back(std::move(asked));
    if (answer) {
        const int value = *answer;
        // With an application the answer waits for the event loop, so it never runs inside
        // AskMessageBox.
        if (QCoreApplication::instance() != nullptr)
            QTimer::singleShot(0, QCoreApplication::instance(), [id, value] { AnswerMessageBox(id, value); });
        else
            AnswerMessageBox(id, value);  // no loop to wait for
    }
    return id;
}

unsigned AskMessageBox(const char* gbkText, unsigned style, MessageBoxAnswer onAnswer, QWidget* parent,
                       const std::string& key)
{
    return AskMessageBox(MakeBox(gbkText, style, 0, nullptr), std::move(onAnswer), parent, key);
}

// The entry is taken out before the answer function runs, so that function can ask again with the
// same key and get a new box.
bool AnswerMessageBox(unsigned id, int answer)
{
    AskedBox asked;
    if (!TakeAsked(id, asked))
        return false;
    CloseAskedDialog(asked);
    if (asked.onAnswer)
        asked.onAnswer(answer);
    return true;
}

bool WithdrawMessageBox(unsigned id)
{
    AskedBox asked;
    if (!TakeAsked(id, asked))
        return false;
    CloseAskedDialog(asked);
    return true;
}

std::vector<unsigned> OpenMessageBoxes()
{
    std::vector<unsigned> ids;
    for (const AskedBox& asked : Asked())
        ids.push_back(asked.id);
    return ids;
}

// The pointer points into the list and is invalidated when a box is asked, answered or withdrawn.
const tagMesssageBox* FindOpenMessageBox(unsigned id)
{
    for (const AskedBox& asked : Asked())
        if (asked.id == id)
            return &asked.box;
    return nullptr;
}

}  // namespace Kavrel
