/*
 * Turns a fault script into FaultRule values and picks the rule for each request. Parse strips
 * comments line by line and hands each remaining line to ParseRule. ParseRule reads the request
 * pattern with ParseCommand, the action with ParseAction, the action's number when it takes one,
 * and then the times=, reply= and text words. Take walks the rules in file order and spends one
 * use of the first that matches, so rule order decides which fault wins.
 */
#include "servers/Faults.h"

#include <charconv>
#include <sstream>

namespace SimServer {

namespace {

bool ParseNumber(const std::string& text, std::int64_t& value)
{
    // The whole text must be one 64-bit integer; an empty text or trailing characters fail.
    const char* end = text.data() + text.size();
    auto [at, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && at == end;
}

// "71/1", "71/*", "*"; false when it is none of these.
bool ParseCommand(const std::string& text, std::int32_t& main, std::int32_t& sub)
{
    main = sub = -1;
    if (text == "*")
        return true;
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos)
        return false;
    std::int64_t m = 0, s = 0;
    if (!ParseNumber(text.substr(0, slash), m) || m < 0 || m > 0xFFFF)
        return false;
    main = static_cast<std::int32_t>(m);
    const std::string subText = text.substr(slash + 1);
    if (subText == "*")
        return true;
    if (!ParseNumber(subText, s) || s < 0 || s > 0xFFFF)
        return false;
    sub = static_cast<std::int32_t>(s);
    return true;
}

bool ParseAction(const std::string& word, FaultRule::Action& action, bool& needsArgument)
{
    struct Entry {
        const char* name;
        FaultRule::Action action;
        bool argument;
    };
    static const Entry kActions[] = {
        {"error", FaultRule::Action::Error, true},   {"size", FaultRule::Action::Size, true},
        {"sub", FaultRule::Action::Sub, true},       {"delay", FaultRule::Action::Delay, true},
        {"silent", FaultRule::Action::Silent, false}, {"close", FaultRule::Action::Close, false},
        {"outdated", FaultRule::Action::Outdated, false}, {"logoff", FaultRule::Action::LogOff, false},
    };
    for (const Entry& entry : kActions) {
        if (word == entry.name) {
            action = entry.action;
            needsArgument = entry.argument;
            return true;
        }
    }
    return false;
}

bool ParseRule(const std::string& line, FaultRule& rule, std::string& why)
{
    std::istringstream words(line);
    std::string request, action;
    words >> request >> action;
    if (!ParseCommand(request, rule.main, rule.sub)) {
        why = "bad request \"" + request + "\"";
        return false;
    }
    bool needsArgument = false;
    if (!ParseAction(action, rule.action, needsArgument)) {
        why = "unknown action \"" + action + "\"";
        return false;
    }
    if (needsArgument) {
        std::string argument;
        words >> argument;
        // The argument must fit 32 unsigned bits, so an action that needs a number fails here when
        // it is missing or negative.
        if (!ParseNumber(argument, rule.argument) || rule.argument < 0 || rule.argument > 0xFFFFFFFFll) {
            why = "action \"" + action + "\" needs a number";
            return false;
        }
    }
    std::string word;
    while (words >> word) {
        std::int64_t n = 0;
        // times= accepts 1 to 999999. reply= needs a numbered main command, though its sub may be
        // a star.
        if (word.rfind("times=", 0) == 0 && ParseNumber(word.substr(6), n) && n > 0 && n < 1000000) {
            rule.timesLeft = static_cast<std::int32_t>(n);
        } else if (word.rfind("reply=", 0) == 0 && ParseCommand(word.substr(6), rule.replyMain, rule.replySub) &&
                   rule.replyMain >= 0) {
        } else if (rule.action == FaultRule::Action::Error || rule.action == FaultRule::Action::LogOff) {
            // For error and logoff, any word that is not a valid option joins the text with single
            // spaces, so a malformed times= or reply= ends up in the message. Other actions refuse
            // such a word.
            rule.text += (rule.text.empty() ? "" : " ") + word;
        } else {
            why = "unexpected \"" + word + "\"";
            return false;
        }
    }
    return true;
}

}  // namespace

bool FaultRule::Matches(std::uint16_t requestMain, std::uint16_t requestSub) const
{
    // A rule with timesLeft 0 no longer matches, so exhausted rules fall through to later ones. -1
    // never reaches 0.
    return (main < 0 || main == requestMain) && (sub < 0 || sub == requestSub) && timesLeft != 0;
}

bool CFaultScript::Parse(const std::string& text, std::string& error)
{
    std::vector<FaultRule> rules;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        // Everything from the first # is cut, so a rule's text cannot contain one.
        const std::size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        FaultRule rule;
        std::string why;
        if (!ParseRule(line, rule, why)) {
            error = "fault script line " + std::to_string(number) + ": " + why;
            return false;
        }
        rules.push_back(rule);
    }
    // The old rules are replaced only after every line has parsed.
    m_rules = std::move(rules);
    return true;
}

std::optional<FaultRule> CFaultScript::Take(std::uint16_t main, std::uint16_t sub)
{
    for (FaultRule& rule : m_rules) {
        if (!rule.Matches(main, sub))
            continue;
        // The returned copy carries the count after this use. With times=2, the first Take returns
        // 1 and the second 0, and a third passes to the next matching rule.
        if (rule.timesLeft > 0)
            --rule.timesLeft;
        return rule;
    }
    return std::nullopt;
}

}  // namespace SimServer
