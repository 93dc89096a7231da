#include "foundation/Notice.h"

#include "platform/skarn/Logger.h"

#include <utility>

namespace {

NoticeHandler& Handler()
{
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
