// What the helpers that play another local user share: giving up root for that user, and
// reading the room tokens of the programs a lobby started from their command lines, as
// anyone on the machine can.
#pragma once

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <grp.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace otheruser {

inline std::string ReadAll(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Becomes `user` and `group`, with no other group and no way back to the user it was; the
// reason when it cannot.
inline std::string BecomeUser(uid_t user, gid_t group)
{
    const uid_t former = ::getuid();
    if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0)
        return "cannot become user " + std::to_string(user) + ": " + std::strerror(errno);
    if (::getuid() != user || ::geteuid() != user || ::getgid() != group || ::setuid(former) == 0)
        return "still the lobby's user";
    return {};
}

// The symbolic link `link` to `target`, made by `user` (of that group too) in a forked
// process, as another local user plants one; true when it is there.
inline bool PlantLinkAs(uid_t user, const std::string& target, const std::string& link)
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(BecomeUser(user, user).empty() && ::symlink(target.c_str(), link.c_str()) == 0 ? 0 : 1);
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The room tokens ("/RoomToken:<token>") of the running children of `parent`.
inline std::set<std::string> TokensOfChildren(pid_t parent)
{
    std::set<std::string> tokens;
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr)
        return tokens;
    while (const dirent* entry = ::readdir(processes)) {
        const std::string pid = entry->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string stat = ReadAll("/proc/" + pid + "/stat");
        const std::size_t end = stat.rfind(')');
        if (end == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(end + 1));
        std::string state;
        long ofParent = 0;
        fields >> state >> ofParent;
        if (ofParent != parent)
            continue;
        const std::string arguments = ReadAll("/proc/" + pid + "/cmdline");
        for (std::size_t at = 0; at < arguments.size();) {
            const std::size_t next = arguments.find('\0', at);
            const std::size_t length = next == std::string::npos ? std::string::npos : next - at;
            const std::string argument = arguments.substr(at, length);
            if (argument.rfind("/RoomToken:", 0) == 0 && argument.size() > 11)
                tokens.insert(argument.substr(11));
            if (next == std::string::npos)
                break;
            at = next + 1;
        }
    }
    ::closedir(processes);
    return tokens;
}

}  // namespace otheruser
