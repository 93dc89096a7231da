// A started script system whose handlers write down the UI events that the program fires:
// one line per event, "NAME|arg1|arg2|...", each value as Lua's tostring gives it.
#pragma once

#include "tests/support/ScriptFixture.h"

#include <sstream>
#include <string>
#include <vector>

class EventFixture : public ScriptFixture {
protected:
    // Starts recording the events of these names (each a script handler of its own).
    void Record(const std::vector<std::string>& names)
    {
        std::string script =
            "__events = __events or {}\n"
            "local function record(name)\n"
            "  local line = name\n"
            "  for i = 1, 9 do\n"
            "    local v = _G['arg' .. i]\n"
            "    if v == nil then break end\n"
            "    line = line .. '|' .. tostring(v)\n"
            "  end\n"
            "  table.insert(__events, line)\n"
            "end\n";
        for (const std::string& name : names)
            script += "RegisterEventHandler('" + name + "', record)\n";
        Run(script);
    }
    // The events recorded so far, oldest first; the record is emptied.
    std::vector<std::string> Events()
    {
        Run("__joined = table.concat(__events or {}, '\\n'); __events = {}");
        std::vector<std::string> lines;
        std::istringstream in(Global("__joined"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
};
