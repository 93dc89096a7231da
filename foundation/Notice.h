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

// The note for a file or folder the program keeps whose name is a link that is refused
// (platform/win32/StoredEntry.h): `what` (GBK) leads in and names its kind, `path` (UTF-8)
// where it is, and `after` (GBK) says what the run goes without.
std::string RefusedLinkNote(const std::string& what, const std::string& path, const std::string& after);
