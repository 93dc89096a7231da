#include "shell/FrameStandIns.h"

#include "platform/skarn/Logger.h"

namespace {

bool LogUnhandled(const char* who, CMD_Command command, std::uint16_t size)
{
    Skarn::Logger::Instance().LogFormat("%s: main %u sub %u (%u bytes) not handled yet", who, command.wMainCmdID,
                                        command.wSubCmdID, size);
    return false;
}

}  // namespace

bool CLogonWindowStandIn::OnGameListMessage(CMD_Command command, void*, std::uint16_t size, IClientSocket*)
{
    return LogUnhandled("Log-on window", command, size);
}
