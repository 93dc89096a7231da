// The log-on server's replies to the log-on window (main 3, the lobby is out of date; 71,
// log-on), in a sequence, after one of the requests the user can start went out: an
// account log-on, a registration from the form, a password recovery, a new guest's
// registration or a saved guest's log-on. A fresh window, socket and frame for each input,
// the lobby signed out before it. (The window hands main 72 to its game-list half as it
// stands: the game_list target.)
//
// Input: a byte that picks the request (byte % 5), then messages, each a byte that picks
// the main command (255: the server closes the connection instead), the sub command (u16)
// and the data as a piece (u16 length, bytes).
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/ClientConfig.h"
#include "lobby/logon/FindPassword.h"
#include "lobby/logon/LogonManager.h"
#include "lobby/logon/PlazaWnd.h"
#include "lobby/logon/RegisterForm.h"
#include "lobby/logon/UsersFile.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/fuzz/LobbyWorld.h"
#include "tests/lobby/PlazaFakes.h"

namespace {

// Starts the request the user chose, as the log-on pages and the scripts start it; false
// when it was refused before anything went out.
bool StartRequest(std::uint8_t pick)
{
    CLogonManager& manager = CLogonManager::GetInstance();
    const auto digit = [] { return 7; };
    switch (pick % 5) {
    case 0:
        return manager.Logon("demo1", "123456", false);
    case 1: {
        RegisterFormInput form;
        form.account = "newuser1";
        form.nickname = "新用户";
        form.password = "secret7";
        form.qq = "12345";
        return CheckRegisterForm(form, 1700000000);
    }
    case 2:
        return SubmitFindPassword("demo1", "question", "answer", digit).message == nullptr;
    case 3:
        CreateGuestAccount(true, digit);
        return true;
    default: {
        // A guest account saved in "Users.dat" logs on again.
        auto& image = CClientConfig::GetInstance().UsersImage();
        std::memcpy(image.data() + UsersFile::kGuestAccountOffset, "GU777777", 9);
        CreateGuestAccount(false, digit);
        return true;
    }
    }
}

}  // namespace

TARNWICK_FUZZ_TARGET(logon_replies)
{
    fuzz::StartLobbyWorld();
    fuzz::ResetLobbyWorld();
    FakeMainFrame frame;
    frame.AddServers(1);
    FakeSocket socket;
    CPlazaWnd::Parts parts;
    parts.frame = &frame;
    parts.socket = &socket;
    parts.random = [] { return 0u; };
    auto plaza = std::make_unique<CPlazaWnd>(std::move(parts));
    CLogonManager::GetInstance().SetLogonWindow(plaza.get());
    fuzz::InputReader input(data, size);
    if (!StartRequest(input.U8()))
        std::abort();
    plaza->OnSocketConnect(0, "", &socket);
    if (socket.sent.empty())
        std::abort();  // the request goes out once connected

    static constexpr std::uint16_t kMains[] = {3, 71};
    while (!input.Empty()) {
        const std::uint8_t pick = input.U8();
        if (pick == 0xFF) {
            plaza->OnSocketClose(&socket, true);
            continue;
        }
        const std::uint16_t sub = input.U16();
        const auto piece = input.Piece();
        // The socket hands over a copy of each message, with a zero after it.
        std::vector<std::uint8_t> message(piece.begin(), piece.end());
        message.push_back(0);
        plaza->OnSocketRead(CMD_Command{kMains[pick % 2], sub}, message.data(),
                            static_cast<std::uint16_t>(piece.size()), &socket);
    }
    CLogonManager::GetInstance().SetLogonWindow(nullptr);
    plaza.reset();
}
