// An FTP server on 127.0.0.1 (a port chosen by the system) serving one folder to one user,
// run as a child process from Debian's python3-pyftpdlib. It ends with the object, or by
// itself when the test process goes away (it watches its standard input).
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace TestSupport {

class CFtpServer {
public:
    CFtpServer(const std::string& root, const std::string& user, const std::string& password);
    ~CFtpServer();
    CFtpServer(const CFtpServer&) = delete;
    CFtpServer& operator=(const CFtpServer&) = delete;

    bool IsRunning() const { return m_port != 0; }
    std::uint16_t Port() const { return m_port; }
    std::string HostPort() const { return "127.0.0.1:" + std::to_string(m_port); }

private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    std::uint16_t m_port = 0;
};

}  // namespace TestSupport
