// A lobby server for the end-to-end tests: the test peer on a port the system chose.
//   lobby_peer <folder>
// Writes "<folder>/peer.port" once it listens, then appends to "<folder>/peer.log" one line
// per thing that happens: "accepted", "message MAIN/SUB SIZE" for each request, "closed"
// when the lobby's connection ends. After the connection it sends one chat message (main
// 30, sub 1) so the lobby has a reply to route; after the lobby's first request (its log-on)
// a chat line of another user whose name and text hold ESC, CR, LF, BEL and a lead byte
// without its trail byte. Ends after the connection closed, or after two minutes.
#include "tests/support/TestPeer.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

void Append(const std::string& file, const std::string& line)
{
    std::ofstream out(file, std::ios::app);
    out << line << '\n';
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string folder = argv[1];
    const std::string log = folder + "/peer.log";
    TestSupport::CTestPeer peer;
    {
        std::ofstream port(folder + "/peer.port.tmp");
        port << peer.Port() << '\n';
    }
    std::rename((folder + "/peer.port.tmp").c_str(), (folder + "/peer.port").c_str());
    if (!peer.WaitForAccepted(1, 120000))
        return 1;
    Append(log, "accepted");
    peer.Send(30, 1, {'h', 'i', 0});
    if (peer.WaitForMessages(1, 120000)) {
        // 30/1: +0 sender's game id, +4 text length, +6 name length, +8 the name, the text.
        const std::string name = "\x1b[31m甲\r\n\x07乙\xB0";
        const std::string text = "你好\x1b[2J\r\n" + name;
        std::vector<std::uint8_t> line = {0x29, 0x35, 0x0C, 0x00, static_cast<std::uint8_t>(text.size()), 0,
                                          static_cast<std::uint8_t>(name.size()), 0};
        line.insert(line.end(), name.begin(), name.end());
        line.insert(line.end(), text.begin(), text.end());
        peer.Send(30, 1, line);
    }
    const bool gone = peer.WaitForClientGone(120000);
    for (const auto& message : peer.Messages())
        Append(log, "message " + std::to_string(message.main) + "/" + std::to_string(message.sub) + " " +
                        std::to_string(message.data.size()));
    Append(log, gone ? "closed" : "still open");
    return gone ? 0 : 1;
}
