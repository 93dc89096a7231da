// The requests and checks of the room's dialogs, apart from their windows: the private
// chat (12/201), the administrator requests (15/1, 15/2, 15/7), the find-user match, the
// option pages' rates and the find-seat conditions. Texts are program text (GBK).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Typed text as the servers take it: each line break (LF) as CR LF.
std::string WithCrLf(std::string_view typed);

// ---- private chat (12/201) ------------------------------------------------------------------

inline constexpr std::size_t kWhisperTextMax = 511;

// Why a typed text may not be sent; Ok when it may.
enum class WhisperTextCheck { Ok, Empty, Refused };
// A text holding "{\rtf", or a control byte (a signed value from -1 to 31) other than a
// carriage return or line feed, is refused.
WhisperTextCheck CheckWhisperText(std::string_view text);

// {u32 colour, u32 sender, u32 receiver, u16 L, text of L bytes with its zero, 2 zero bytes}:
// the text cut to 511 bytes (never inside a double-byte character), L counting the zero.
std::vector<std::uint8_t> BuildWhisperRequest(std::uint32_t colour, std::uint32_t senderId, std::uint32_t receiverId,
                                              std::string_view text);

// ---- administrator requests (main 15) -------------------------------------------------------

inline constexpr std::size_t kAdminTextMax = 511;

// 15/1: {u32 target user id, u16 L, text of L bytes with its zero, 2 zero bytes}.
std::vector<std::uint8_t> BuildWarningRequest(std::uint32_t targetUserId, std::string_view text);
// 15/2: {u16 L, u8 game message, u8 room message, text of L bytes with its zero}.
std::vector<std::uint8_t> BuildSystemMessageRequest(bool gameMessage, bool roomMessage, std::string_view text);

// The administrator command panel: a button's command code and state (15/7), or none for an
// id that is no panel button.
struct AdminCommand {
    std::uint8_t code;
    std::uint8_t state;
};
std::optional<AdminCommand> AdminPanelCommand(int buttonId);

// The panel's buttons in the order they are laid out: id and caption.
struct AdminPanelButton {
    int id;
    const char* caption;
};
const std::vector<AdminPanelButton>& AdminPanelButtons();

// ---- find user --------------------------------------------------------------------------

// `text` with only single-byte ASCII letters lower-cased; the bytes of double-byte
// characters are kept as they are.
std::string LowerAscii(std::string_view text);
// Whether `nickname` holds `part`, compared with ASCII letters lower-cased.
bool NicknameContains(std::string_view nickname, std::string_view part);

// ---- option pages ---------------------------------------------------------------------------

// A rate typed as percent ("55.5") in hundredths (5550); an empty text is 0. Malformed,
// negative or above 100 % gives none.
std::optional<std::uint16_t> ParseRatePercent(std::string_view text);
// Hundredths shown as percent with two decimals ("55.50").
std::string FormatRatePercent(std::uint16_t hundredths);
// A whole number typed into a score limit (an empty text is 0); none when malformed or
// beyond 32 bits.
std::optional<std::int32_t> ParseScore(std::string_view text);
