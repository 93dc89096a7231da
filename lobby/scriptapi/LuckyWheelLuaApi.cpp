/*
 * Three script functions, each forwarding one lucky-wheel request to the service that
 * ScriptLobbyService returns, so a service installed by a test receives them. None of them reads
 * arguments or returns results to the script.
 */
#include "lobby/scriptapi/LuckyWheelLuaApi.h"

#include "lobby/service/LobbyService.h"
#include "lobby/scriptapi/LuaApiSupport.h"

using LuaPlus::LuaState;

namespace {

int StartRotatePlate(LuaState* /*state*/)
{
    ScriptLobbyService().StartRotatePlate();
    return 0;
}

int StopRotatePlate(LuaState* /*state*/)
{
    ScriptLobbyService().StopRotatePlate();
    return 0;
}

int ShowMyZhuanPanRecord(LuaState* /*state*/)
{
    ScriptLobbyService().ShowMyZhuanPanRecord();
    return 0;
}

constexpr LuaFunctionRow kLuckyWheelFunctions[] = {
    {"StartRotatePlate", StartRotatePlate},
    {"StopRotatePlate", StopRotatePlate},
    {"ShowMyZhuanPanRecord", ShowMyZhuanPanRecord},
};

}  // namespace

void RegisterLuckyWheelLuaApi(LuaState* state)
{
    RegisterLuaFunctions(state, kLuckyWheelFunctions);
}
