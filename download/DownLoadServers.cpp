/*
 * Keeps a process-wide list of download-server names behind one mutex. Each call takes the lock,
 * so adds, clears, counts and copies may come from any thread, and the names keep the order in
 * which they were added.
 */
#include "download/DownLoadServers.h"

#include <mutex>

namespace {

struct ServerTable {
    std::mutex lock;
    std::vector<std::string> names;
};

ServerTable& Table()
{
    // A function-local static is built on its first call, so the table exists before any caller
    // uses it.
    static ServerTable table;
    return table;
}

}  // namespace

bool AddDownLoadServer(const std::string& name)
{
    // An empty name or one of 260 bytes or more is refused before the lock is taken.
    if (name.empty() || name.size() > 259)
        return false;
    ServerTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    // With kMaxDownLoadServers at 12, the thirteenth add returns false.
    if (static_cast<int>(t.names.size()) >= kMaxDownLoadServers)
        return false;
    t.names.push_back(name);
    return true;
}

void ClearDownLoadServers()
{
    ServerTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    t.names.clear();
}

int GetDownLoadServerCount()
{
    ServerTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    return static_cast<int>(t.names.size());
}

std::vector<std::string> GetDownLoadServers()
{
    ServerTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    // The copy is made under the lock, so callers can walk it without holding the lock.
    return t.names;
}
