// A web bindings' host that records what the bindings hand it.
#pragma once

#include "shell/WebBindings.h"

#include <string>
#include <vector>

class FakeWebHost : public IWebBindingHost {
public:
    HWND frame = nullptr;
    std::string windowName, messageText, account, token;
    std::vector<std::string> clipboard, opened;
    CWebUser user{1234, "player", "tok42"};
    std::int64_t now = 1700000000;

    HWND GetMainWindow() override { return frame; }
    void SetPendingWindowName(const char* name) override { windowName = name; }
    void SetPendingMessageText(const char* text) override { messageText = text; }
    void SetWebLogon(const std::string& a, const std::string& t) override { account = a, token = t; }
    CWebUser GetSignedInUser() override { return user; }
    void CopyToClipboard(const char* text) override { clipboard.push_back(text); }
    bool OpenInBrowser(const char* url) override
    {
        opened.push_back(url);
        return true;
    }
    std::int64_t CurrentTime() override { return now; }
};
