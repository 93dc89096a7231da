// Failures that the user must see from the foundation's readers (a table that does not
// open, a configuration that cannot be read). The shell installs a handler that shows a
// message box; until then, and in tests, the notice goes to the GUI library's log.
#pragma once

#include <functional>
#include <string>

// Text and title are GBK.
using NoticeHandler = std::function<void(const std::string& text, const std::string& title)>;

// Installs the handler (an empty one restores the log); returns the previous one.
NoticeHandler SetNoticeHandler(NoticeHandler handler);

void ShowNotice(const std::string& text, const std::string& title);
