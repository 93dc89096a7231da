/*
 * Starts python3 running the embedded pyftpdlib script with the folder, user and password as
 * arguments, with its standard output and input on two pipes. The constructor blocks until the
 * script prints the port it bound, which becomes m_port; if any step fails, m_port stays 0. The
 * write end of the input pipe is held until destruction; closing it ends the script's read, and
 * the destructor also sends SIGTERM and reaps the child.
 */
#include "FtpServer.h"

#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace TestSupport {

namespace {

const char* const kScript = R"(
import logging, os, sys, threading
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
logging.disable(logging.CRITICAL)
authorizer = DummyAuthorizer()
authorizer.add_user(sys.argv[2], sys.argv[3], sys.argv[1], perm='elr')
class Handler(FTPHandler):
    pass
Handler.authorizer = authorizer
server = FTPServer(('127.0.0.1', 0), Handler)
print(server.address[1], flush=True)
def watch():
    sys.stdin.read()
    os._exit(0)
threading.Thread(target=watch, daemon=True).start()
server.serve_forever()
)";

}  // namespace

CFtpServer::CFtpServer(const std::string& root, const std::string& user, const std::string& password)
{
    int out[2], in[2];
    // O_CLOEXEC keeps these ends out of the child; the dup2 onto descriptors 0 and 1 gives the
    // child fresh copies without that flag.
    if (::pipe2(out, O_CLOEXEC) != 0)
        return;
    if (::pipe2(in, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    std::vector<std::string> args = {"python3", "-c", kScript, root, user, password};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&m_pid, "/usr/bin/python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(in[0]);
    m_stdin = in[1];
    if (rc != 0) {
        m_pid = -1;
        ::close(out[0]);
        return;
    }
    // fscanf blocks until the script prints its port; if the script dies first, the read reaches
    // end of file and m_port stays 0.
    std::FILE* f = ::fdopen(out[0], "r");
    unsigned port = 0;
    if (f && std::fscanf(f, "%u", &port) == 1)
        m_port = static_cast<std::uint16_t>(port);
    if (f)
        std::fclose(f);
}

CFtpServer::~CFtpServer()
{
    if (m_stdin >= 0)
        ::close(m_stdin);
    // After a failed spawn m_pid is -1, so nothing is killed or waited for.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
}

}  // namespace TestSupport
