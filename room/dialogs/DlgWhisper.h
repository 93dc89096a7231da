// The private chat with one user of the room: the conversation written through the chat
// message proxy of the shared-services library, an input with the emoticon picker and a
// font choice, Ctrl+Return or the send button to send (12/201), and the chat log kept in
// the signed-in user's folder when the options ask for one.
#pragma once

#include <QFont>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/win32/Component.h"
#include "room/dialogs/RoomDialog.h"

class CDlgFont;
class CExpression;
class IMessageProxy;
class IRoomDialogHost;
class IUserItem;

// The chat log of one conversation: lines appended to a text file (UTF-8) in the folder
// "Whisper" of the signed-in user's folder. A private conversation is the user's alone: the
// folder is made with mode 0700 (narrowed to it when it is the user's and wider, refused
// when it is a link or another user's) and held open, the file has mode 0600 and no line
// is written through a link (win32::OpenPrivateFolder, OpenPrivateFileAt).
class CUserMessageLogFile {
public:
    // The file for a conversation with `partnerName` (or the partner's game id when the name
    // gives no plain file name) below `userFolder` (program text, ending in a separator).
    CUserMessageLogFile(const std::string& userFolder, const std::string& partnerName, std::uint32_t partnerGameId);
    ~CUserMessageLogFile();
    CUserMessageLogFile(const CUserMessageLogFile&) = delete;
    CUserMessageLogFile& operator=(const CUserMessageLogFile&) = delete;
    // Appends a line (program text); false when the file cannot be written.
    bool WriteLine(const std::string& gbkLine);
    bool Exists() const;
    const std::string& NativePath() const { return m_path; }
    // Opens the file with the desktop's viewer.
    bool OpenLogFile() const;

private:
    int m_folder = -1;   // the folder "Whisper", held
    std::string m_name;  // native, in it
    std::string m_path;  // native
};

class CDlgWhisper : public CRoomDialog {
public:
    enum : int {
        kHistory = 1013,
        kInput = 1021,
        kSend = 1009,
        kClose = 1028,
        kEmoticon = 1053,
        kFont = 1118,
        kChatLog = 1117,
    };
    static constexpr std::uint32_t kSelfHeadColour = 0x408000;
    static constexpr std::uint32_t kPartnerHeadColour = 0xFF0000;

    explicit CDlgWhisper(IRoomDialogHost& room, QWidget* parent = nullptr);
    ~CDlgWhisper() override;

    // Binds the chat to a partner; the history goes when the partner is another user, and
    // the input gets the keyboard.
    void SetChatUser(const IUserItem& partner, const char* roomName);
    // Whether the chat is open (on screen, or aside while a box of the frame waits). Closing
    // hides it: reopened for the same partner, it shows the lines written before.
    bool IsOpen() const;
    void SetMyUserItem(const IUserItem& self);
    std::uint32_t PartnerId() const { return m_dwPartnerID; }
    // Writes one message into the history (and the chat log when there is one).
    void WriteChatLog(const char* name, const char* text, std::uint32_t colour, bool self);
    // The title's "（新消息）" goes once the window has the keyboard.
    void MarkRead();
    // A message came while the user looks elsewhere: the title says so and the task bar
    // flashes, until the user comes to the window; the keyboard stays where it is.
    void MarkUnread();
    bool IsMarkedUnread() const { return m_bUnread; }
    // Keeps a chat log from now on (null: none).
    void AttachChatLog(std::unique_ptr<CUserMessageLogFile> log);
    CUserMessageLogFile* ChatLog() const { return m_log.get(); }

    // Sends the input's text (the send button, Ctrl+Return).
    void SendChatMessage();
    // The emoticon picker, and one of its emoticons chosen.
    void ShowEmoticons();
    void InsertExpression(unsigned index);
    // The font and effects the input is written in.
    void SetInputFont(const QFont& font);
    const QFont& InputFont() const { return m_font; }
    // The font dialog while it is open (null otherwise).
    CDlgFont* FontDialog() const;
    std::uint32_t TextColour() const { return m_crText; }

protected:
    bool OnInitDialog() override;
    void OnOK() override { SendChatMessage(); }
    void OnCancel() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void UpdateTitle();
    void WriteSystemLine(const char* text);
    void ChooseFont();
    void EnsureProxy();

    IRoomDialogHost& m_room;
    std::uint32_t m_dwPartnerID = 0;
    std::uint32_t m_dwPartnerGameID = 0;
    std::string m_strPartnerName;
    std::string m_strRoomName;
    std::uint32_t m_dwMyUserID = 0;
    std::string m_strMyName;
    std::uint32_t m_crText = 0;
    QFont m_font;
    std::unique_ptr<CUserMessageLogFile> m_log;
    std::unique_ptr<CDlgFont> m_fontDialog;
    bool m_bUnread = false;
    CExpression* m_pExpression = nullptr;  // a child of the dialog once made
    CMessageProxyHelper m_proxyLoader;
    IMessageProxy* m_pProxy = nullptr;
};
