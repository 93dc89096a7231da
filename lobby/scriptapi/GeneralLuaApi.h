// The lobby's general script functions: the frame window, web pages, chat and the
// marquee, the rank boards, the signed-in user's information, the configuration, signed
// service addresses and the clipboard. The master registration (lobby/scriptapi/LobbyLuaApi.h)
// publishes them first.
//
// Web pages open in the user's browser and only for http and https addresses. Signed
// addresses carry the user's pass token (or a password digest); they go to the script and
// the browser, and the log shows them with those values masked.
#pragma once

#include "lobby/scriptapi/LuaApiSupport.h"

#include <functional>
#include <span>
#include <string>

// The forty-eight rows, in their order.
std::span<const LuaFunctionRow> GeneralLuaFunctions();

// The text of a lobby chat line as it is sent: every emoticon code "#n" (one to three
// digits) of an animation on a page of 100 or more is taken out.
std::string RemoveReservedEmoticons(const std::string& gbkText);

// The machine identifier the phone-verification address is signed with (at most 32
// characters): the stored one unless a test gives another (an empty function restores it).
void SetScriptMachineId(std::function<std::string()> machineId);
