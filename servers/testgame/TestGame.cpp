// The simulated platform's game program. The lobby starts it, under the process name of a
// game kind, when the user sits down in a room; it speaks the room's channel as a real
// game would, and does what a small script tells it, so that tests and the demo can drive
// every road of the bridge.
//
//   <program> /RoomToken:<token> /ServerType:<flags> /HideUserInfo:<0|1> /ProcessName:<name>
//
// It opens the shared block of the token, connects to the room's channel (named by the
// token, its window at 12 of the block; a listener of another user is told nothing),
// announces itself, answers the liveness probes (4/4), and ends on the stop
// message (4/2) or when the room closes the channel.
//
// TARNWICK_TEST_GAME_SCRIPT: steps separated by ";" or new lines, run in order:
//   window                  a small window of its own (its id goes into the block); chat
//                           lines of the table are shown there and can be typed
//   id N                    N is the game's window in the block (without a window)
//   announce                writes its window into the block (pid << 8 without one) and
//                           announces it (0/1)
//   announce_child          announces from a child window instead
//   wait M/S                waits for a message M/S from the room (also a relayed M/S)
//   sleep MS                waits MS milliseconds (messages are still handled meanwhile)
//   send M/S [HEX]          a channel message to the room
//   relay M/S [HEX]         a room-server message through the room (1/1)
//   chat TEXT               a chat line to the table (relayed as 19/1: {u32 the sender's
//                           user id, the text with its NUL}; the table's windows show it
//                           under the sender's nickname)
//   score A B               reports amounts (4/5: third amount A, second amount + B) for
//                           the signed-in user of the room record
//   standup                 asks the room server to stand the user up (12/3 through 1/1)
//   echo M/S M2/S2          from now on answers every relayed M/S with M2/S2 and its data
//   probes off              stops answering the liveness probe
//   close [stay]            tells the room it closes (0/3) and ends (stay: and goes on)
//   exit N                  ends with status N at once
//   hang [hard]             stops doing anything (hard: SIGTERM too is ignored)
//   crash                   ends by SIGABRT
// After the last step it goes on answering until the room stops it. Without the variable it
// plays as a user of the demo would see it: "window; announce".
//
// TARNWICK_TEST_GAME_LOG: a file that gets one line per event: "argv N TEXT",
// "block HEX", "recv M/S HEX", "chat NAME：TEXT" (a table's line as shown), "left NAME" (a
// player who left the table or the room goes from the list), "exit N".
#include "platform/brannic/LittleEndian.h"
#include "platform/ostrel/ChannelClient.h"
#include "platform/ostrel/SharedBlock.h"
#include "platform/win32/CodePage.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Step {
    std::string verb;
    std::vector<std::string> words;
    std::string rest;  // the line after the verb
};

std::vector<Step> ParseScript(const char* script)
{
    std::vector<Step> steps;
    if (script == nullptr)
        return steps;
    std::string line;
    auto flush = [&] {
        std::istringstream in(line);
        Step step;
        in >> step.verb;
        for (std::string word; in >> word;)
            step.words.push_back(word);
        const std::size_t at = line.find(step.verb);
        if (!step.verb.empty()) {
            step.rest = line.substr(at + step.verb.size());
            step.rest.erase(0, step.rest.find_first_not_of(' '));
            steps.push_back(std::move(step));
        }
        line.clear();
    };
    for (const char* c = script; *c != 0; ++c) {
        if (*c == ';' || *c == '\n')
            flush();
        else
            line += *c;
    }
    flush();
    return steps;
}

bool ParseIds(const std::string& text, std::uint16_t& main, std::uint16_t& sub)
{
    unsigned m = 0, s = 0;
    if (std::sscanf(text.c_str(), "%u/%u", &m, &s) != 2 || m > 0xFFFF || s > 0xFFFF)
        return false;
    main = static_cast<std::uint16_t>(m);
    sub = static_cast<std::uint16_t>(s);
    return true;
}

Bytes ParseHex(const std::string& text)
{
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string Hex(const std::uint8_t* data, std::size_t size)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 15];
    }
    return text;
}

std::uint16_t U16(const std::uint8_t* at) { return LittleEndian::GetU16(at); }
std::uint32_t U32(const std::uint8_t* at) { return LittleEndian::GetU32(at); }
void PutU16(Bytes& out, std::uint16_t v) { LittleEndian::AppendU16(out, v); }
void PutU32(Bytes& out, std::uint32_t v) { LittleEndian::AppendU32(out, v); }
void PutU64(Bytes& out, std::uint64_t v) { LittleEndian::AppendU64(out, v); }

QString FromGbk(const char* text, std::size_t size)
{
    return QString::fromStdString(win32::GbkToUtf8(std::string(text, strnlen(text, size))));
}

class CTestGame {
public:
    CTestGame(std::vector<std::string> arguments, std::vector<Step> steps, const char* logFile)
        : m_arguments(std::move(arguments)), m_steps(std::move(steps))
    {
        if (logFile != nullptr && *logFile != 0)
            m_log = ::open(logFile, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    }

    // The program's status when it ends.
    int Run(bool withWindow)
    {
        for (std::size_t i = 0; i < m_arguments.size(); ++i)
            Log("argv " + std::to_string(i) + " " + m_arguments[i]);
        std::string token;
        for (const std::string& argument : m_arguments) {
            if (argument.rfind("/RoomToken:", 0) == 0)
                token = argument.substr(11);
        }
        if (!m_block.Open(token) || m_block.Size() < 16) {
            Log("no block");
            return 3;
        }
        Bytes block(16);
        for (std::size_t at = 0; at < 16; at += 4) {
            const std::uint32_t word = m_block.Load32(at);
            std::memcpy(&block[at], &word, 4);
        }
        Log("block " + Hex(block.data(), block.size()));
        std::string problem;
        if (!m_channel.Connect(token, m_block.Load32(12), &problem)) {
            Log("no channel: " + problem);
            return 4;
        }
        m_withWindow = withWindow;
        m_notifier = std::make_unique<QSocketNotifier>(m_channel.Descriptor(), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { OnReadable(); });
        QTimer::singleShot(0, [this] { Advance(); });
        return QCoreApplication::exec();
    }

    void Finish(int status)
    {
        Log("exit " + std::to_string(status));
        if (m_log >= 0)
            ::close(m_log);
    }

private:
    void Log(const std::string& line)
    {
        if (m_log < 0)
            return;
        const std::string whole = line + "\n";
        (void)!::write(m_log, whole.data(), whole.size());
    }

    void End(int status)
    {
        m_ended = true;
        m_notifier.reset();
        QCoreApplication::exit(status);
    }

    std::uint32_t OwnWindow()
    {
        if (m_window == 0)
            m_window = static_cast<std::uint32_t>(::getpid()) << 8;
        return m_window;
    }

    void SendToRoom(std::uint16_t main, std::uint16_t sub, const Bytes& data)
    {
        if (!m_channel.Send(OwnWindow(), main, sub, data.data(), data.size()))
            Log("send failed " + std::to_string(main) + "/" + std::to_string(sub));
    }

    void Relay(std::uint16_t main, std::uint16_t sub, const Bytes& data) { Relay(main, sub, data.data(), data.size()); }
    void Relay(std::uint16_t main, std::uint16_t sub, const std::uint8_t* data, std::size_t size)
    {
        m_relay.clear();
        PutU16(m_relay, main);
        PutU16(m_relay, sub);
        m_relay.insert(m_relay.end(), data, data + size);
        SendToRoom(1, 1, m_relay);
    }

    void Announce(std::uint32_t from)
    {
        m_block.Store32(4, OwnWindow());
        if (!m_channel.Send(from, 0, 1))
            Log("send failed 0/1");
    }

    // Runs steps until one has to wait. A message that arrives while a sleep runs is
    // handled, and the steps go on when the sleep is over.
    void Advance()
    {
        while (!m_ended && !m_sleeping && m_next < m_steps.size()) {
            const Step& step = m_steps[m_next];
            if (step.verb == "wait") {
                std::uint16_t main = 0, sub = 0;
                if (!step.words.empty() && ParseIds(step.words[0], main, sub) && !HasReceived(main, sub))
                    return;  // checked again with every message
                ++m_next;
                continue;
            }
            ++m_next;
            if (step.verb == "sleep") {
                m_sleeping = true;
                QTimer::singleShot(step.words.empty() ? 0 : std::stoi(step.words[0]), [this] {
                    m_sleeping = false;
                    Advance();
                });
                return;
            }
            Do(step);
        }
    }

    void Do(const Step& step)
    {
        std::uint16_t main = 0, sub = 0;
        const std::string& verb = step.verb;
        if (verb == "window") {
            ShowWindow();
        } else if (verb == "id" && !step.words.empty()) {
            m_window = static_cast<std::uint32_t>(std::stoul(step.words[0], nullptr, 0));
        } else if (verb == "announce") {
            Announce(OwnWindow());
        } else if (verb == "announce_child") {
            OwnWindow();
            Announce(m_child != 0 ? m_child : m_window + 1);
        } else if ((verb == "send" || verb == "relay") && !step.words.empty() && ParseIds(step.words[0], main, sub)) {
            const Bytes data = step.words.size() > 1 ? ParseHex(step.words[1]) : Bytes();
            if (verb == "send")
                SendToRoom(main, sub, data);
            else
                Relay(main, sub, data);
        } else if (verb == "chat") {
            SendChat(win32::Utf8ToGbk(step.rest));
        } else if (verb == "score" && step.words.size() >= 2) {
            Bytes data;
            PutU64(data, static_cast<std::uint64_t>(std::stoll(step.words[0])));
            PutU64(data, static_cast<std::uint64_t>(std::stoll(step.words[1])));
            PutU32(data, m_userId);
            SendToRoom(4, 5, data);
        } else if (verb == "standup") {
            Relay(12, 3, {});
        } else if (verb == "echo" && step.words.size() >= 2) {
            Echo echo;
            if (ParseIds(step.words[0], echo.main, echo.sub) && ParseIds(step.words[1], echo.toMain, echo.toSub))
                m_echoes.push_back(echo);
        } else if (verb == "probes") {
            m_answerProbes = step.words.empty() || step.words[0] != "off";
        } else if (verb == "close") {
            SendToRoom(0, 3, {});
            if (step.words.empty() || step.words[0] != "stay")
                End(0);
        } else if (verb == "exit") {
            End(step.words.empty() ? 0 : std::stoi(step.words[0]));
        } else if (verb == "hang") {
            if (!step.words.empty() && step.words[0] == "hard")
                std::signal(SIGTERM, SIG_IGN);
            Log("hang");
            for (;;)
                ::pause();
        } else if (verb == "crash") {
            std::abort();
        } else {
            Log("unknown step " + verb);
        }
    }

    void SendChat(const std::string& gbk)
    {
        Bytes text;
        PutU32(text, m_userId);
        text.insert(text.end(), gbk.begin(), gbk.end());
        text.push_back(0);
        Relay(19, 1, text);
        // The table hears it through the room; the own line is shown at once.
        if (m_chat != nullptr)
            m_chat->appendPlainText(QString::fromUtf16(u"我：") + FromGbk(gbk.c_str(), gbk.size() + 1));
    }

    bool HasReceived(std::uint16_t main, std::uint16_t sub) const { return m_received.count({main, sub}) != 0; }

    void OnReadable()
    {
        for (int i = 0; i < 64 && !m_ended; ++i) {
            const auto result = m_channel.Receive(0);
            if (result == ostrel::CChannelClient::ReadResult::NothingYet)
                return;
            if (result == ostrel::CChannelClient::ReadResult::Closed) {
                Log("closed");
                End(0);
                return;
            }
            const std::optional<ostrel::Packet> message =
                ostrel::DecodePacket(m_channel.Packet(), m_channel.PacketSize());
            if (!message) {
                Log("bad packet");
                continue;
            }
            OnMessage(message->head.wMainCmdID, message->head.wSubCmdID, message->data, message->size);
        }
    }

    void OnMessage(std::uint16_t main, std::uint16_t sub, const std::uint8_t* data, std::uint16_t size)
    {
        if (m_log >= 0)
            Log("recv " + std::to_string(main) + "/" + std::to_string(sub) + " " + Hex(data, size));
        m_received.emplace(main, sub);
        if (main == 1 && sub == 2 && size >= 4) {
            const std::uint16_t relayedMain = U16(data), relayedSub = U16(data + 2);
            m_received.emplace(relayedMain, relayedSub);
            for (const Echo& echo : m_echoes) {
                if (echo.main == relayedMain && echo.sub == relayedSub)
                    Relay(echo.toMain, echo.toSub, data + 4, size - 4u);
            }
            if (relayedMain == 19 && relayedSub == 1 && size >= 8)
                ShowChat(U32(data + 4), data + 8, size - 8u);
        } else if (main == 2 && sub == 1 && size >= 96) {
            m_userId = U32(data);
            if (m_title != nullptr)
                m_title->setText(QString::fromUtf16(u"%1 · %2 · 第 %3 桌")
                                     .arg(FromGbk(reinterpret_cast<const char*>(data + 32), 32),
                                          FromGbk(reinterpret_cast<const char*>(data + 64), 32))
                                     .arg(U16(data + 20) + 1));
        } else if (main == 3 && sub == 1 && size > 48) {
            ShowUser(data, size);
        } else if (main == 3 && sub == 2 && size >= 8 && data[6] <= 1) {
            DropUser(U32(data));  // the user left the table (standing) or the room
        } else if (main == 4 && sub == 4 && m_answerProbes) {
            SendToRoom(4, 4, {});
        } else if (main == 4 && sub == 2) {
            End(0);
            return;
        }
        Advance();
    }

    void ShowUser(const std::uint8_t* data, std::uint16_t size)
    {
        // The nickname is the first field (13); the user id is at 16 of the head.
        if (size >= 52 && U16(data + 50) == 13 && 52u + U16(data + 48) <= size) {
            const QString name = FromGbk(reinterpret_cast<const char*>(data + 52), U16(data + 48));
            m_names[U32(data + 16)] = name;
            const bool lookingOn = data[42] == 4;
            if (m_users != nullptr)
                m_users->addItem(lookingOn ? QString::fromUtf16(u"%1（旁观）").arg(name) : name);
        }
    }

    void DropUser(std::uint32_t userId)
    {
        const auto known = m_names.find(userId);
        if (known == m_names.end())
            return;
        const QString name = known->second;
        m_names.erase(known);
        Log("left " + name.toStdString());
        if (m_users == nullptr)
            return;
        for (int row = m_users->count() - 1; row >= 0; --row) {
            const QString text = m_users->item(row)->text();
            if (text == name || text == QString::fromUtf16(u"%1（旁观）").arg(name))
                delete m_users->takeItem(row);
        }
    }

    // A line of another game at the table, under its sender's nickname (the user id when
    // the sender is not known); the log gets it as "chat LINE" (UTF-8).
    void ShowChat(std::uint32_t sender, const std::uint8_t* text, std::size_t size)
    {
        const auto known = m_names.find(sender);
        const QString name = known != m_names.end() ? known->second : QString::number(sender);
        const QString line = name + QString::fromUtf16(u"：") + FromGbk(reinterpret_cast<const char*>(text), size);
        Log("chat " + line.toStdString());
        if (m_chat != nullptr)
            m_chat->appendPlainText(line);
    }

    void ShowWindow()
    {
        if (!m_withWindow || m_widget)
            return;
        m_widget = std::make_unique<QWidget>();
        m_widget->setWindowTitle(QString::fromUtf16(u"测试游戏"));
        auto* layout = new QVBoxLayout(m_widget.get());
        m_title = new QLabel(QString::fromUtf16(u"等待房间信息…"));
        layout->addWidget(m_title);
        auto* middle = new QHBoxLayout;
        m_users = new QListWidget;
        m_users->setMaximumWidth(140);
        middle->addWidget(m_users);
        m_chat = new QPlainTextEdit;
        m_chat->setReadOnly(true);
        m_chat->setAttribute(Qt::WA_NativeWindow);  // a child window of its own
        middle->addWidget(m_chat, 1);
        layout->addLayout(middle, 1);
        auto* row = new QHBoxLayout;
        auto* input = new QLineEdit;
        auto* send = new QPushButton(QString::fromUtf16(u"发送"));
        auto* leave = new QPushButton(QString::fromUtf16(u"离开游戏"));
        row->addWidget(input, 1);
        row->addWidget(send);
        row->addWidget(leave);
        layout->addLayout(row);
        auto say = [this, input] {
            if (input->text().isEmpty())
                return;
            SendChat(win32::Utf8ToGbk(input->text().toStdString()));
            input->clear();
        };
        QObject::connect(send, &QPushButton::clicked, say);
        QObject::connect(input, &QLineEdit::returnPressed, say);
        QObject::connect(leave, &QPushButton::clicked, [this] {
            SendToRoom(0, 3, {});
            End(0);
        });
        m_widget->resize(480, 300);
        m_widget->show();
        m_window = static_cast<std::uint32_t>(m_widget->winId());
        m_child = static_cast<std::uint32_t>(m_chat->winId());
    }

    struct Echo {
        std::uint16_t main = 0, sub = 0, toMain = 0, toSub = 0;
    };

    std::vector<std::string> m_arguments;
    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    int m_log = -1;
    ostrel::CSharedBlock m_block;
    ostrel::CChannelClient m_channel;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::set<std::pair<std::uint16_t, std::uint16_t>> m_received;  // what has come, by main and sub
    std::vector<Echo> m_echoes;
    Bytes m_relay;  // the relayed message being sent
    bool m_answerProbes = true;
    bool m_ended = false;
    bool m_sleeping = false;  // a "sleep" step runs
    bool m_withWindow = false;
    std::uint32_t m_window = 0;
    std::uint32_t m_child = 0;
    std::uint32_t m_userId = 0;
    std::unique_ptr<QWidget> m_widget;
    QLabel* m_title = nullptr;
    QListWidget* m_users = nullptr;
    std::map<std::uint32_t, QString> m_names;  // the table's users by user id
    QPlainTextEdit* m_chat = nullptr;
};

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv, argv + argc);
    const char* script = std::getenv("TARNWICK_TEST_GAME_SCRIPT");
    std::vector<Step> steps = ParseScript(script != nullptr ? script : "window; announce");
    bool withWindow = false;
    for (const Step& step : steps)
        withWindow = withWindow || step.verb == "window";
    // A window needs a display; without one the game plays on without it.
    withWindow = withWindow && std::getenv("DISPLAY") != nullptr;
    std::unique_ptr<QCoreApplication> application;
    if (withWindow)
        application = std::make_unique<QApplication>(argc, argv);
    else
        application = std::make_unique<QCoreApplication>(argc, argv);
    int status;
    {
        CTestGame game(std::move(arguments), std::move(steps), std::getenv("TARNWICK_TEST_GAME_LOG"));
        status = game.Run(withWindow);
        game.Finish(status);
    }
    // The game's own end: what the libraries under it keep is not this test program's to
    // account for.
    std::fflush(nullptr);
    ::_exit(status);
}
