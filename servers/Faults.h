// The fault script of the simulated platform server: misbehaviour on purpose, for tests.
//
// A script file is UTF-8 (its texts go on the wire in GBK). One rule per line; "#" starts a comment; fields are separated by blanks:
//
//   REQUEST  ACTION  [ARGUMENT]  [times=N]  [reply=M/S]
//
// REQUEST names the requests the rule answers: "71/1", "71/*" (every sub of main 71) or
// "*" (everything). The first rule that matches a request, and has times left, applies.
//
// Actions:
//   error CODE [TEXT]  the request is refused with that code (the handler's own refusal
//                      reply; TEXT, if given, replaces its text)
//   size N             the reply is sent with its body cut or zero-padded to N bytes
//   sub S              the reply is sent under sub command S
//   delay MS           the replies wait MS milliseconds before they leave
//   silent             no reply at all; the connection stays open
//   close              the connection is closed instead of answering
//   outdated           the client is told its version is out of date and closed: by the
//                      lobby server with 27/104, by the others with 3/100
//   logoff [TEXT]      the request is answered, then the server logs the user off: the
//                      lobby server with an administrator's kick (30/6), a room server with
//                      a system message that closes the room's connection, logs the user
//                      off and shows TEXT (16/100); the others close the connection
//
// "size" and "sub" change the first reply of the answer, or the replies named by
// "reply=M/S". "times=N" limits a rule to its first N matches (default: every match).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace SimServer {

struct FaultRule {
    enum class Action { Error, Size, Sub, Delay, Silent, Close, Outdated, LogOff };

    std::int32_t main = -1;  // -1: any
    std::int32_t sub = -1;   // -1: any
    Action action = Action::Silent;
    std::int64_t argument = 0;
    std::string text;             // the error's or the log-off's text
    std::int32_t replyMain = -1;  // -1: the first reply of the answer
    std::int32_t replySub = -1;
    std::int32_t timesLeft = -1;  // -1: unlimited

    bool Matches(std::uint16_t requestMain, std::uint16_t requestSub) const;
};

class CFaultScript {
public:
    // Parses the script; false with `error` naming the line when a line is not a rule (the
    // script is then left unchanged).
    bool Parse(const std::string& text, std::string& error);
    bool Empty() const { return m_rules.empty(); }
    void Clear() { m_rules.clear(); }

    // The rule that answers this request, counting one use of it.
    std::optional<FaultRule> Take(std::uint16_t main, std::uint16_t sub);

private:
    std::vector<FaultRule> m_rules;
};

}  // namespace SimServer
