/*
 * Routes notices the user must see to one installed handler, falling back to the logger, and
 * builds the note for a refused link.
 */
#include "foundation/Notice.h"

#include "platform/skarn/Logger.h"
#include "platform/win32/CodePage.h"

#include <utility>

namespace {

NoticeHandler& Handler()
{
    // A function-local static, so the handler exists before any caller installs or uses one.
    static NoticeHandler handler;
    return handler;
}

}  // namespace

NoticeHandler SetNoticeHandler(NoticeHandler handler)
{
    return std::exchange(Handler(), std::move(handler));
}

void ShowNotice(const std::string& text, const std::string& title)
{
    if (Handler()) {
        Handler()(text, title);
        return;
    }
    Skarn::Logger::Instance().LogMsg("[" + title + "] " + text);
}

std::string RefusedLinkNote(const std::string& what, const std::string& path, const std::string& after)
{
    // The path is converted from UTF-8 so that the whole note is GBK, like `what` and `after`.
    return what + "“" + win32::Utf8ToGbk(path) +
           "”是一个链接，而它或它指向的位置不是你自己的，或者其他用户可以改动，因此没有使用，也没有改动。" + after;
}
