// A second user in a room of the simulated platform, for the end-to-end run of the default
// interface: it logs on at the log-on server, enters the room at a port of 127.0.0.1, sits
// down at a table (chair 1), says one line to the room, and writes what the room's chat
// brings.
//   room_peer <folder> <log-on port> <room port> <account> <password> <user id> <table> <line>
// "<folder>/room-peer.log" gets "entered" once the room has taken the user, then
// "chat <sender user id> <text>" (UTF-8) for every room chat line to everyone, "chat <sender>
// to <target user id> <text>" for one to a user, "whisper <sender> <text>" for every private
// message (12/201), "closed" when the server ends the connection. Ends then, or after five
// minutes.
#include "foundation/ClientVersion.h"
#include "foundation/WireRecord.h"
#include "platform/win32/CodePage.h"
#include "tests/support/FrameClient.h"
#include "tests/support/SimulatedServer.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using TestSupport::CFrameClient;
using TestSupport::PeerMessage;

// The machine identifier a room log-on carries (any 32 hexadecimal digits).
constexpr char kMachine[] = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";

class CPeerLog {
public:
    explicit CPeerLog(const std::string& file) : m_out(file, std::ios::app) {}
    void Line(const std::string& line)
    {
        m_out << line << '\n';
        m_out.flush();
    }

private:
    std::ofstream m_out;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 9)
        return 2;
    CPeerLog log(std::string(argv[1]) + "/room-peer.log");
    const auto logonPort = static_cast<std::uint16_t>(std::atoi(argv[2]));
    const auto roomPort = static_cast<std::uint16_t>(std::atoi(argv[3]));
    const std::uint32_t userId = static_cast<std::uint32_t>(std::strtoul(argv[6], nullptr, 10));

    const std::string token = TestSupport::CSimulatedServer::PassTokenAt(logonPort, argv[4], argv[5]);
    if (token.empty()) {
        log.Line("no pass token");
        return 1;
    }
    CFrameClient room;
    if (!room.Connect(roomPort)) {
        log.Line("no room at port " + std::to_string(roomPort));
        return 1;
    }
    CRecordWriter logon;
    logon.U32(GetClientVersionWord()).U32(0x1000).U32(userId).U32(0).Text(token, 42);
    logon.Zeros(2).AddField(1000, kMachine, 33, 1024);
    room.Send(11, 2, logon.Data());

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::optional<PeerMessage> message = room.Receive(1000);
        if (!message) {
            if (room.Closed()) {
                log.Line("closed");
                return 0;
            }
            continue;
        }
        if (message->main == 11 && message->sub == 102) {
            log.Line("entered");
            // A seat: {u16 table, u16 chair, u8 0, u8 0}.
            CRecordWriter seat;
            seat.U16(static_cast<std::uint16_t>(std::atoi(argv[7]))).U16(0).U8(0).U8(0);
            room.Send(12, 1, seat.Data());
            // A line to the whole room: {u32 0, u32 sender, u32 target 0, u16 size with the
            // NUL, the text, 2 zero bytes}.
            const std::string text = win32::Utf8ToGbk(argv[8]);
            CRecordWriter chat;
            chat.U32(0).U32(userId).U32(0).U16(static_cast<std::uint16_t>(text.size() + 1));
            chat.Text(text, text.size() + 1).Zeros(2);
            room.Send(12, 200, chat.Data());
        } else if (message->main == 12 && (message->sub == 200 || message->sub == 201) && message->data.size() > 14) {
            // {u32 colour, u32 sender, u32 target, u16 size with the NUL, the text, 2 zero bytes}
            CRecordReader in(message->data.data(), message->data.size());
            in.Skip(4);
            const std::uint32_t sender = in.U32();
            const std::uint32_t target = in.U32();
            const std::uint16_t size = in.U16();
            const std::uint8_t* bytes = in.Bytes(size);
            if (bytes == nullptr)
                continue;
            const auto* chars = reinterpret_cast<const char*>(bytes);
            const std::string text = win32::GbkToUtf8(std::string(chars, strnlen(chars, size)));
            if (message->sub == 201)
                log.Line("whisper " + std::to_string(sender) + " " + text);
            else if (target != 0)
                log.Line("chat " + std::to_string(sender) + " to " + std::to_string(target) + " " + text);
            else
                log.Line("chat " + std::to_string(sender) + " " + text);
        }
    }
    log.Line("still open");
    return 1;
}
