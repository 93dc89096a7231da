// The web bindings' host in the running lobby (see WebBindings.h): the main frame's window,
// the texts and the log-on input that pages hand over for the frame's handlers, the
// signed-in user for the pages' addresses, the clipboard and the user's browser.
//
// The frame's handlers read what the bindings stored just before they posted:
// - WM_USER+25: GetPendingWindowName(), the script window to show;
// - WM_USER+27: GetPendingMessageText(), the text to show;
// - WM_USER+18: the log-on manager logs on with the account and token that SetWebLogon
//   handed to it (log-out forgets them: ClearWebAccount).
// GUI thread only.
#pragma once

#include "shell/WebBindings.h"

#include <string>

class CLobbyWebHost final : public IWebBindingHost {
public:
    // The frame's window (null while there is no frame): the bindings post to it.
    void SetMainWindow(HWND frame) { m_frame = frame; }
    const char* GetPendingWindowName() const { return m_pendingWindowName.c_str(); }
    const char* GetPendingMessageText() const { return m_pendingMessageText.c_str(); }
    // Log-out forgets the account a page handed over.
    void ClearWebAccount();

    HWND GetMainWindow() override { return m_frame; }
    void SetPendingWindowName(const char* name) override { m_pendingWindowName = name; }
    void SetPendingMessageText(const char* text) override { m_pendingMessageText = text; }
    void SetWebLogon(const std::string& account, const std::string& token) override;
    // From the signed-in user's record: the id, the account (type 3) and the pass token.
    CWebUser GetSignedInUser() override;
    void CopyToClipboard(const char* text) override;
    bool OpenInBrowser(const char* url) override;
    std::int64_t CurrentTime() override;

private:
    HWND m_frame = nullptr;
    std::string m_pendingWindowName;
    std::string m_pendingMessageText;
};

CLobbyWebHost& GetLobbyWebHost();
