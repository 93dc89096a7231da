/*
 * The private chat window with one partner: a read-only history pane, an input pane, and buttons
 * for emoticons, font, the chat log, Close and Send. SetChatUser and SetMyUserItem can run before
 * the window exists; OnInitDialog then builds the title, binds the message proxy to the history
 * and hooks the input's keys. Lines reach the history through the loaded message proxy or, when it
 * could not be loaded, straight into the rich edit. They are also appended to a per-partner text
 * file in a "Whisper" folder under the user folder. Unread state shows as a title prefix and is
 * cleared when the window gets focus or activation.
 */
#include "room/dialogs/DlgWhisper.h"

#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QPalette>
#include <QTextCursor>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/GameOption.h"
#include "foundation/WireRecord.h"
#include "lobby/SelfUserRecord.h"
#include "platform/kavrel/DialogsAside.h"
#include "platform/kavrel/KavrelText.h"
#include "platform/skarn/Logger.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Folders.h"
#include "platform/win32/NativePath.h"
#include "platform/win32/PrivateFile.h"
#include "room/dialogs/DialogRequests.h"
#include "room/dialogs/DlgFont.h"
#include "room/dialogs/RoomDialogs.h"
#include "room/users/UserManager.h"
#include "sharedsvc/Expression.h"
#include "sharedsvc/MessageProxy.h"

using Kavrel::ControlKind;

namespace {

// The layout has the history on top, then a row of three buttons, the input, and Close and Send at
// the bottom right. Send is the default button.
const Kavrel::DlgTemplate kTemplate{
    277,
    236,
    "",
    Kavrel::kDlgCaption,
    {
        {CDlgWhisper::kHistory, ControlKind::RichEdit, 6, 6, 265, 140},
        {CDlgWhisper::kEmoticon, ControlKind::Button, 6, 150, 40, 14, "表情"},
        {CDlgWhisper::kFont, ControlKind::Button, 50, 150, 40, 14, "字体"},
        {CDlgWhisper::kChatLog, ControlKind::Button, 94, 150, 52, 14, "聊天记录"},
        {CDlgWhisper::kInput, ControlKind::RichEdit, 6, 168, 265, 44},
        {CDlgWhisper::kClose, ControlKind::Button, 163, 216, 50, 15, "关  闭"},
        {CDlgWhisper::kSend, ControlKind::DefButton, 221, 216, 50, 15, "发  送"},
    },
};

// OnInitDialog applies this floor so resizing cannot squeeze the fixed-position controls below it.
constexpr int kMinWidth = 300;
constexpr int kMinHeight = 250;

// The format must take six ints (year, month, day, hour, minute, second) when withDate is set and
// three otherwise. tm_year and tm_mon are stored from 1900 and from 0, so they are shifted. At
// 9:05:07, " %02d:%02d:%02d" gives " 09:05:07"; output longer than 63 characters is cut by
// snprintf.
std::string LocalClock(const char* format, bool withDate)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    if (withDate)
        std::snprintf(text, sizeof text, format, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                      local.tm_min, local.tm_sec);
    else
        std::snprintf(text, sizeof text, format, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

}  // namespace

// ---- chat log ---------------------------------------------------------------------------------

CUserMessageLogFile::CUserMessageLogFile(const std::string& userFolder, const std::string& partnerName,
                                         std::uint32_t partnerGameId)
{
    // When the nickname gives no usable folder name, the game id names the file instead, so id
    // 12345 becomes "12345.txt". The name is kept in UTF-8 because the file system takes it that
    // way.
    std::string name = MakeUserFolderName(partnerName);
    if (name.empty())
        name = std::to_string(partnerGameId);
    m_name = win32::GbkToUtf8(name) + ".txt";
    const std::string user = win32::ToNativePath(userFolder);
    // A negative descriptor disables the log: WriteLine returns false and Exists is false, but the
    // object still stands.
    m_folder = win32::OpenPrivateFolder(user, "Whisper");
    if (m_folder < 0)
        Skarn::Logger::Instance().LogFormat("Private chat: no log, its folder cannot be used: %s",
                                            std::strerror(errno));
    // This full path is used only to hand the file to the desktop. A slash is added only when the
    // user path lacks one, so "/home/a" gives "/home/a/Whisper/<name>".
    m_path = user + (user.empty() || user.back() != '/' ? "/" : "") + "Whisper/" + m_name;
}

CUserMessageLogFile::~CUserMessageLogFile()
{
    if (m_folder >= 0)
        ::close(m_folder);
}

// The file is opened relative to the held folder descriptor for each line and closed again. The
// result is true only when the whole line went out in one write and close succeeded. close runs
// even after a short write.
bool CUserMessageLogFile::WriteLine(const std::string& gbkLine)
{
    if (m_folder < 0)
        return false;
    const int fd = win32::OpenPrivateFileAt(m_folder, m_name, false);
    if (fd < 0)
        return false;
    const std::string line = win32::GbkToUtf8(gbkLine) + '\n';
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    return ::close(fd) == 0 && written;
}

bool CUserMessageLogFile::Exists() const
{
    struct stat info {};
    // Only a regular file counts, and symlinks are not followed, so a link under the log's name
    // reports false.
    return m_folder >= 0 && ::fstatat(m_folder, m_name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(info.st_mode);
}

bool CUserMessageLogFile::OpenLogFile() const
{
    // The existence check comes first, so the chat-log button never asks the desktop to open a
    // missing file.
    return Exists() && QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(m_path)));
}

// ---- the dialog -----------------------------------------------------------------------------------

CDlgWhisper::CDlgWhisper(IRoomDialogHost& room, QWidget* parent) : CRoomDialog(kTemplate, "Whisper", parent), m_room(room)
{
    // The same font is applied to the input in OnInitDialog and replaced by the font dialog's
    // choice.
    m_font = QFont(Kavrel::FromGbk("宋体"));
    m_font.setPixelSize(13);
    OnCommand(kSend, [this] { SendChatMessage(); });
    OnCommand(kClose, [this] { OnCancel(); });
    OnCommand(kEmoticon, [this] { ShowEmoticons(); });
    OnCommand(kFont, [this] { ChooseFont(); });
    OnCommand(kChatLog, [this] {
        if (m_log != nullptr)
            m_log->OpenLogFile();
    });
}

// The proxy is told to drop the history edit before its instance is closed.
CDlgWhisper::~CDlgWhisper()
{
    if (m_pProxy != nullptr)
        m_pProxy->SetRichEdit(nullptr);
    m_proxyLoader.CloseInstance();
}

// The proxy is created once and reused. Every call rebinds it to the current history edit, because
// that control exists only after the window is built.
void CDlgWhisper::EnsureProxy()
{
    if (m_pProxy == nullptr) {
        if (m_proxyLoader.CreateInstance())
            m_pProxy = static_cast<IMessageProxy*>(m_proxyLoader.GetInterface());
        else
            Skarn::Logger::Instance().LogFormat("Private chat: no message proxy: %s", m_proxyLoader.GetErrorText());
    }
    if (m_pProxy != nullptr)
        m_pProxy->SetRichEdit(Item<Kavrel::CSkinRichEdit>(kHistory));
}

bool CDlgWhisper::OnInitDialog()
{
    // The base call creates the controls; every Item lookup below returns null before it.
    CRoomDialog::OnInitDialog();
    setMinimumSize(kMinWidth, kMinHeight);
    EnsureProxy();
    MakeInput(kInput, static_cast<int>(kWhisperTextMax));
    if (auto* input = Item<Kavrel::CSkinRichEdit>(kInput)) {
        input->setFont(m_font);
        // The filter gives Ctrl+Enter sending and focus-based clearing of the unread mark.
        input->installEventFilter(this);
    }
    if (auto* history = Item<Kavrel::CSkinRichEdit>(kHistory))
        history->setReadOnly(true);
    // The button stays disabled until the log file exists, which after AttachChatLog may be only
    // after the first written line.
    EnableItem(kChatLog, m_log != nullptr && m_log->Exists());
    if (m_dwPartnerID != 0)
        UpdateTitle();
    return true;
}

void CDlgWhisper::UpdateTitle()
{
    // For partner "A" in room "R" the result is "[ A ] － [ R ]", with the new-message prefix while
    // unread.
    const std::string title =
        std::string(m_bUnread ? "（新消息）" : "") + "[ " + m_strPartnerName + " ] － [ " + m_strRoomName + " ]";
    SetWindowText(title.c_str());
}

void CDlgWhisper::MarkUnread()
{
    // A message arriving while the window is active, or before it exists, is not marked unread.
    if (!IsWindow() || isActiveWindow())
        return;
    if (!m_bUnread) {
        m_bUnread = true;
        UpdateTitle();
    }
    // The title changes only on the first unread message, but the taskbar alert repeats for each.
    QApplication::alert(this);
}

void CDlgWhisper::SetChatUser(const IUserItem& partner, const char* roomName)
{
    const std::uint32_t previous = m_dwPartnerID;
    m_dwPartnerID = partner.GetUserID();
    m_dwPartnerGameID = partner.GetGameID();
    m_strPartnerName = partner.GetNickName();
    m_strRoomName = roomName != nullptr ? roomName : "";
    // Before the window exists only the fields are stored; OnInitDialog builds the title from
    // them.
    if (!IsWindow())
        return;
    UpdateTitle();
    // History and the half-typed input are wiped only when the partner changes; reopening with the
    // same partner keeps them.
    if (m_dwPartnerID != previous) {
        if (m_pProxy != nullptr)
            m_pProxy->CleanScreen();
        else if (auto* history = Item<Kavrel::CSkinRichEdit>(kHistory))
            history->CleanScreen();
        SetDlgItemText(kInput, "");
    }
    FocusItem(kInput);
}

// A window held aside counts as open even though it is hidden.
bool CDlgWhisper::IsOpen() const { return IsWindow() && (isVisible() || Kavrel::IsHeldAside(*this)); }

// Close hides rather than destroys, so the history survives until the next SetChatUser with
// another partner.
void CDlgWhisper::OnCancel()
{
    m_fontDialog.reset();
    ShowWindow(Kavrel::SW_HIDE);
}

void CDlgWhisper::SetMyUserItem(const IUserItem& self)
{
    m_dwMyUserID = self.GetUserID();
    m_strMyName = self.GetNickName();
}

void CDlgWhisper::AttachChatLog(std::unique_ptr<CUserMessageLogFile> log)
{
    m_log = std::move(log);
    if (IsWindow())
        EnableItem(kChatLog, m_log != nullptr && m_log->Exists());
}

void CDlgWhisper::WriteSystemLine(const char* text)
{
    if (m_pProxy != nullptr)
        m_pProxy->InsertSystemMessage(text);
    else if (auto* history = Item<Kavrel::CSkinRichEdit>(kHistory))
        history->InsertString((std::string(text) + "\n").c_str(), 0x0000FF);
}

// Four steps run in order: the coloured head (name and time) goes to the history, then the log
// gets the name with date and time, then the message goes to both. Null name or text become empty.
// The chat-log button is re-enabled after the first write, since the file now exists.
void CDlgWhisper::WriteChatLog(const char* name, const char* text, std::uint32_t colour, bool self)
{
    const char* who = name != nullptr ? name : "";
    const char* what = text != nullptr ? text : "";
    const std::string head = std::string(who) + LocalClock(" %02d:%02d:%02d\n   ", false);
    const std::uint32_t headColour = self ? kSelfHeadColour : kPartnerHeadColour;
    auto* history = Item<Kavrel::CSkinRichEdit>(kHistory);
    if (m_pProxy != nullptr)
        m_pProxy->InsertGeneralMessage(head.c_str(), headColour, 0, false, nullptr);
    else if (history != nullptr)
        history->InsertString(head.c_str(), headColour);
    if (m_log != nullptr) {
        m_log->WriteLine(std::string(who) + LocalClock(" %d-%d-%d  %02d:%02d:%02d", true));
        if (IsWindow())
            EnableItem(kChatLog, m_log->Exists());
    }
    if (m_pProxy != nullptr)
        m_pProxy->InsertMessage(what, colour, 0, true);
    else if (history != nullptr)
        history->InsertString((std::string(what) + "\n").c_str(), colour);
    if (m_log != nullptr)
        m_log->WriteLine(what);
}

// Focus returns to the input on every path. An empty input does nothing, and the input is cleared
// only after a successful send so failed text can be sent again.
void CDlgWhisper::SendChatMessage()
{
    auto* input = Item<Kavrel::CSkinRichEdit>(kInput);
    if (input == nullptr)
        return;
    input->setFocus();
    if (input->toPlainText().isEmpty())
        return;
    // The partner is looked up by user id in the room's current users; one who has left makes the
    // send fail with a notice.
    IUserItem* partner = m_room.RoomUsers().SearchUserByUserID(m_dwPartnerID);
    if (partner == nullptr) {
        WriteSystemLine("目标玩家已经离开，信息发送失败！");
        return;
    }
    const std::optional<std::string> typed = SendableText(kInput);
    if (!typed)
        return;
    // Line ends are converted before the check, so the checked text is exactly the text sent.
    const std::string text = WithCrLf(*typed);
    if (CheckWhisperText(text) != WhisperTextCheck::Ok) {
        WriteSystemLine("不能发送非法字符，发送失败！");
        return;
    }
    // The sender id comes from the global self record, not from m_dwMyUserID.
    const std::uint32_t sender = GetSelfUserRecord().dwUserID;
    const std::vector<std::uint8_t> request = BuildWhisperRequest(m_crText, sender, m_dwPartnerID, text);
    if (!m_room.SendRoomRequest(12, 201, request.data(), static_cast<std::uint16_t>(request.size()))) {
        WriteSystemLine("未知异常错误，消息发送失败！");
        return;
    }
    input->SetWindowText("");
}

void CDlgWhisper::ShowEmoticons()
{
    QWidget* button = GetDlgItem(kEmoticon);
    if (button == nullptr)
        return;
    // The panel and its item table are created once and reused.
    if (m_pExpression == nullptr) {
        CExpression::InitExpressItem();
        m_pExpression = new CExpression();
    }
    m_pExpression->CreateExpression(this);
    QSize size;
    m_pExpression->GetFixSize(size);
    const QPoint corner = button->mapToGlobal(QPoint(0, 0));
    // The panel's bottom edge sits on the button's top-left corner. A button at global (100, 400)
    // with a 200×150 panel puts the panel at (100, 250).
    m_pExpression->setGeometry(corner.x(), corner.y() - size.height(), size.width(), size.height());
    m_pExpression->setFocus();
}

void CDlgWhisper::InsertExpression(unsigned index)
{
    CExpression::InitExpressItem();
    // The index is narrowed to 16 bits; an unknown one leaves the input untouched.
    const CExpressionItem* item = CExpression::GetExpressItem(static_cast<std::uint16_t>(index));
    auto* input = Item<Kavrel::CSkinRichEdit>(kInput);
    if (item == nullptr || input == nullptr)
        return;
    input->moveCursor(QTextCursor::End);
    input->insertPlainText(Kavrel::FromGbk(item->m_szCode));
    input->setFocus();
    input->moveCursor(QTextCursor::End);
}

// What is typed shows in the chosen font and colour at once, and so does what is typed after
// the input was emptied (a line sent): they are the input's own font and text colour, and
// the text already there takes them too.
void CDlgWhisper::SetInputFont(const QFont& font)
{
    m_font = font;
    if (auto* input = Item<Kavrel::CSkinRichEdit>(kInput)) {
        const QColor colour = Kavrel::ToQColor(m_crText);
        input->setFont(m_font);
        input->document()->setDefaultFont(m_font);
        QPalette palette = input->palette();
        palette.setColor(QPalette::Text, colour);
        input->setPalette(palette);
        // Setting the format over the whole selection restyles existing text. The repeat after
        // moving to the end sets the format new typing uses.
        input->selectAll();
        input->setCurrentFont(m_font);
        input->setTextColor(colour);
        input->moveCursor(QTextCursor::End);
        input->setCurrentFont(m_font);
        input->setTextColor(colour);
        input->setFocus();
    }
}

CDlgFont* CDlgWhisper::FontDialog() const
{
    // Null when no font dialog was opened or its window is gone.
    return m_fontDialog != nullptr && m_fontDialog->IsWindow() ? m_fontDialog.get() : nullptr;
}

void CDlgWhisper::ChooseFont()
{
    // Each click replaces any earlier font dialog, destroying it.
    m_fontDialog = std::make_unique<CDlgFont>(m_font, m_crText, this);
    m_fontDialog->setWindowModality(Qt::WindowModal);
    m_fontDialog->onOk = [this](const QFont& font, std::uint32_t colour) {
        // The colour is stored first because SetInputFont reads m_crText.
        m_crText = colour;
        SetInputFont(font);
    };
    m_fontDialog->Create();
    m_fontDialog->ShowAndRaise();
}

void CDlgWhisper::MarkRead()
{
    if (!m_bUnread)
        return;
    m_bUnread = false;
    UpdateTitle();
}

bool CDlgWhisper::eventFilter(QObject* watched, QEvent* event)
{
    // A focus event on any watched control clears the unread mark.
    if (event->type() == QEvent::FocusIn)
        MarkRead();
    if (event->type() == QEvent::KeyPress && watched == GetDlgItem(kInput)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Ctrl+Return or Ctrl+Enter sends and is consumed, so no line break is inserted; plain
        // Enter falls through.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & Qt::ControlModifier) != 0) {
            SendChatMessage();
            return true;
        }
    }
    return CRoomDialog::eventFilter(watched, event);
}

bool CDlgWhisper::event(QEvent* event)
{
    // The window has the keyboard: the new message is being read.
    if ((event->type() == QEvent::WindowActivate || event->type() == QEvent::ActivationChange) && isActiveWindow())
        MarkRead();
    if (event->type() == CWindowMessageEvent::kType) {
        const auto* message = static_cast<CWindowMessageEvent*>(event);
        // The emoticon panel posts the chosen index in wParam.
        if (message->m_message == CExpression::WM_HIT_EXPMESSTION) {
            InsertExpression(static_cast<unsigned>(message->m_wParam));
            return true;
        }
    }
    return CRoomDialog::event(event);
}
