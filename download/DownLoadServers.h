// The download-server table: the names of the download servers of "GameClient.INI" in the
// order in which they resolved (the main frame appends each one). The first is the server
// that download addresses are built with; the worker falls over to the others.
//
// Process-wide, at most kMaxDownLoadServers names of at most 259 bytes; names beyond that
// are ignored. Any thread.
#pragma once

#include <string>
#include <vector>

constexpr int kMaxDownLoadServers = 12;

// False (and nothing added) when the table is full or the name is empty or too long.
bool AddDownLoadServer(const std::string& name);
void ClearDownLoadServers();
int GetDownLoadServerCount();
// A copy of the table.
std::vector<std::string> GetDownLoadServers();
