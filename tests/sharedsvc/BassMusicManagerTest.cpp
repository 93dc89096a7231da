/*
 * Checks the music manager against a swappable audio layer: a recorder that logs each call as text
 * and answers as configured, then the real output on SDL's dummy, ALSA and disk drivers.
 * Bass::SetBackend installs a layer before the singleton is fetched, and SetBackend(nullptr) in
 * teardown routes the BASS_ calls back to the real output. The table test resets both the manager
 * and the recorder before each row and compares the exact call list of the action alone. Reports
 * from the platform layer go through a sink that keeps each line together with its thread. Tests
 * that need a process in which no instance exists, or in which no list has been read, run in a
 * fresh child through EXPECT_EXIT.
 */
#include "sharedsvc/BassMusicManager.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>


#include "tests/sharedsvc/TestSounds.h"
#include "tests/sharedsvc/WidgetApp.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempFolder.h"

namespace {

// Records every call of the audio layer and answers as told.
class RecordingBackend final : public Bass::IBackend {
public:
    // Each call is kept as formatted text, in call order. The tests compare the whole vector, so
    // an extra, missing or reordered call fails them.
    std::vector<std::string> calls;
    // Only the calls that go through Note return it. StreamCreateFile, ChannelIsActive and
    // ChannelSetSync ignore it.
    BOOL answer = TRUE;           // what calls that succeed or fail answer
    // A fresh recorder hands out 100 first and then 101, so the "100" in the expected calls is the
    // first stream loaded after a reset.
    HSTREAM nextStream = 100;     // the next stream created; 0 makes creation fail
    // Returned as is by ChannelIsActive. Setting it to BASS_ACTIVE_PAUSED makes IsPlaying answer
    // false.
    DWORD active = BASS_ACTIVE_PLAYING;

    BOOL Init(int device, DWORD freq, DWORD flags, HWND, const void*) override
    {
        return Note("Init(" + std::to_string(device) + "," + std::to_string(freq) + "," + std::to_string(flags) + ")");
    }
    BOOL SetConfig(DWORD option, DWORD value) override
    {
        return Note("SetConfig(" + std::to_string(option) + "," + std::to_string(value) + ")");
    }
    HSTREAM StreamCreateFile(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD flags) override
    {
        // A memory stream is logged as "mem,<length>" because its bytes are not text. A file
        // stream logs its path, which must therefore be zero-terminated.
        calls.push_back(std::string("Create(") + (mem ? "mem," + std::to_string(length)
                                                        : std::string(static_cast<const char*>(file))) +
                        "," + std::to_string(offset) + "," + std::to_string(flags) + ")");
        // A zero nextStream is never advanced, so once creation fails every later creation fails
        // too.
        const HSTREAM stream = nextStream;
        if (nextStream != 0)
            ++nextStream;
        return stream;
    }
    BOOL ChannelPlay(DWORD h, BOOL restart) override
    {
        return Note("Play(" + std::to_string(h) + "," + std::to_string(restart) + ")");
    }
    BOOL ChannelPause(DWORD h) override { return Note("Pause(" + std::to_string(h) + ")"); }
    BOOL ChannelStop(DWORD h) override { return Note("Stop(" + std::to_string(h) + ")"); }
    DWORD ChannelIsActive(DWORD h) override
    {
        calls.push_back("IsActive(" + std::to_string(h) + ")");
        return active;
    }
    BOOL ChannelSetAttribute(DWORD h, DWORD attribute, float value) override
    {
        // The volume is logged as an integer percent, truncated from value*100; 0.5f becomes
        // "50%".
        return Note("SetAttribute(" + std::to_string(h) + "," + std::to_string(attribute) + "," +
                    std::to_string(static_cast<int>(value * 100)) + "%)");
    }
    HSYNC ChannelSetSync(DWORD h, DWORD type, unsigned long long param, SYNCPROC proc, void* user) override
    {
        // The callback is named only when it is exactly CBassMusicManager::MySyncProc. The user
        // pointer is printed as an integer, so an expected "100" means the manager passed the
        // stream handle as user data.
        calls.push_back("SetSync(" + std::to_string(h) + "," + std::to_string(type) + "," + std::to_string(param) +
                        "," + (proc == &CBassMusicManager::MySyncProc ? "MySyncProc" : "?") + "," +
                        std::to_string(reinterpret_cast<std::uintptr_t>(user)) + ")");
        // A nonzero sync handle, so the caller sees the sync as set.
        return 1;
    }
    BOOL StreamFree(HSTREAM h) override { return Note("StreamFree(" + std::to_string(h) + ")"); }
    BOOL Free() override { return Note("Free()"); }

private:
    // The shared path of every call that returns BOOL: it logs the call, then answers with
    // `answer`.
    BOOL Note(std::string call)
    {
        calls.push_back(std::move(call));
        return answer;
    }
};

class MusicContract : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before GetInstance, so everything the singleton reaches from here on is
        // recorded.
        Bass::SetBackend(&backend);
        player = CBassMusicManager::GetInstance();
        player->ReleaseAll();  // no numbers from an earlier test
        // Drops the calls that ReleaseAll made, so a test sees only its own.
        backend.calls.clear();
    }
    // The recorder is a member and dies with the fixture, so it must not stay installed after the
    // test.
    void TearDown() override { Bass::SetBackend(nullptr); }

    RecordingBackend backend;
    CBassMusicManager* player = nullptr;
};

// Before the first GetInstance of a process every operation that looks at the instance
// answers false and reaches nothing. True when so; what does not hold is said on standard
// error.
bool EveryCheckedOperationRefusedBeforeInstance()
{
    // A local recorder and a manager built directly rather than through GetInstance; any call that
    // reaches the layer shows up in backend.calls.
    RecordingBackend backend;
    Bass::SetBackend(&backend);
    CBassMusicManager local;
    // Only the address and size of this block are passed, since nothing should get as far as
    // decoding it.
    static const char data[4] = {};
    // Every operation runs while the array is built, in initializer order, so all of them are
    // tried even if an early one answers true.
    const std::pair<const char*, bool> answers[] = {
        {"Init", local.Init(nullptr)},
        {"LoadFromFile (file)", local.LoadFromFile(1, "a.ogg", true)},
        {"LoadFromFile (memory)", local.LoadFromFile(1, data, sizeof(data), true)},
        {"Play", local.Play(1, false)},
        {"RePlay", local.RePlay(1, false)},
        {"Pause", local.Pause(1)},
        {"Stop", local.Stop(1)},
        {"IsPlaying", local.IsPlaying(1)},
        {"Pause (name)", local.Pause("a")},
        {"Stop (name)", local.Stop("a")},
        {"PlayMemoryFile", local.PlayMemoryFile(data, sizeof(data))},
    };
    bool refused = true;
    for (const auto& [name, answer] : answers)
        if (answer) {
            std::fprintf(stderr, "%s answered true\n", name);
            refused = false;
        }
    // Only the first stray call is printed; one is enough to fail the check.
    if (!backend.calls.empty()) {
        std::fprintf(stderr, "the audio layer was called: %s\n", backend.calls.front().c_str());
        refused = false;
    }
    // Uninstalled before the local recorder goes out of scope.
    Bass::SetBackend(nullptr);
    return refused;
}

TEST(MusicBeforeInstance, EveryCheckedOperationIsRefused)
{
    // In a child that runs this binary afresh, whatever the tests before made.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style runs this binary again in a child, so the check sees a process in which
    // no GetInstance has run. The child's exit code carries the result, and the empty pattern
    // accepts any output on standard error.
    EXPECT_EXIT(std::exit(EveryCheckedOperationRefusedBeforeInstance() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// One row of the table: a name for the trace, optional setup, the action, its expected result and
// the exact calls the action alone must make.
struct MusicCase {
    const char* name;
    // Sets up (its calls are forgotten), then acts; returns the action's result.
    std::function<void(CBassMusicManager&, RecordingBackend&)> setUp;
    std::function<bool(CBassMusicManager&, RecordingBackend&)> act;
    // The value `act` must return; `calls` is compared with the recorder after the setup's calls
    // are cleared.
    bool result;
    std::vector<std::string> calls;
};

// ASSERT_TRUE inside a void helper returns only from the helper; the failure is still recorded on
// the test. Number 7 is loaded looping and gets stream 100.
void LoadMusic(CBassMusicManager& m, RecordingBackend&) { ASSERT_TRUE(m.LoadFromFile(7, "Res\\music.ogg", true)); }
void LoadRefused(CBassMusicManager& m, RecordingBackend& b)
{
    LoadMusic(m, b);
    // Makes every later BOOL call fail, so the action meets a layer that refuses.
    b.answer = FALSE;
}

// Eight characters; the rows pass 8 as the length, leaving out the terminator. The recorder never
// decodes it.
const char kSound[] = "RIFF....";

// Facts that follow from the expected calls: loading a number that already exists creates nothing,
// and Play still reaches stream 100. A failed creation leaves the number unknown, so the later
// Play records nothing. Play answers true even when the layer refuses, while Pause passes the
// layer's answer on. Stop followed by Play reuses stream 100. Global volume 100 becomes
// SetConfig(5,10000), so the percent is multiplied by 100, and -1 or 101 is refused with no call.
const MusicCase kMusicCases[] = {
    {"unknown number: Play", nullptr, [](auto& m, auto&) { return m.Play(8, true); }, false, {}},
    {"unknown number: RePlay", nullptr, [](auto& m, auto&) { return m.RePlay(8, true); }, false, {}},
    {"unknown number: Pause", nullptr, [](auto& m, auto&) { return m.Pause(8); }, false, {}},
    {"unknown number: Stop", nullptr, [](auto& m, auto&) { return m.Stop(8); }, false, {}},
    {"unknown number: IsPlaying", nullptr, [](auto& m, auto&) { return m.IsPlaying(8); }, false, {}},
    {"unknown number: SetVolumn", nullptr, [](auto& m, auto&) { return m.SetVolumn(8, 0.5f); }, false, {}},
    {"Init opens the default device at 44100 Hz", nullptr, [](auto& m, auto&) { return m.Init(nullptr); }, true,
     {"Init(-1,44100,0)"}},
    {"Init reports a refusal", [](auto&, auto& b) { b.answer = FALSE; },
     [](auto& m, auto&) { return m.Init(nullptr); }, false, {"Init(-1,44100,0)"}},
    {"load a looping file", nullptr, [](auto& m, auto&) { return m.LoadFromFile(3, "Res\\a.ogg", true); }, true,
     {"Create(Res\\a.ogg,0,132)"}},
    {"load a file once", nullptr, [](auto& m, auto&) { return m.LoadFromFile(3, "Res\\a.ogg", false); }, true,
     {"Create(Res\\a.ogg,0,0)"}},
    {"load from memory", nullptr, [](auto& m, auto&) { return m.LoadFromFile(3, kSound, 8, false); }, true,
     {"Create(mem,8,0,0)"}},
    {"a second load keeps the first stream", LoadMusic,
     [](auto& m, auto&) { return m.LoadFromFile(7, "Res\\other.ogg", false) && m.Play(7, false); }, true,
     {"Play(100,0)"}},
    {"a failed load numbers nothing", [](auto&, auto& b) { b.nextStream = 0; },
     [](auto& m, auto&) { return m.LoadFromFile(3, "Res\\bad.ogg", true) || m.Play(3, false); }, false,
     {"Create(Res\\bad.ogg,0,132)"}},
    {"Play continues", LoadMusic, [](auto& m, auto&) { return m.Play(7, true); }, true, {"Play(100,0)"}},
    {"Play is true when the layer refuses", LoadRefused, [](auto& m, auto&) { return m.Play(7, false); }, true,
     {"Play(100,0)"}},
    {"RePlay restarts", LoadMusic, [](auto& m, auto&) { return m.RePlay(7, false); }, true, {"Play(100,1)"}},
    {"Pause reports the layer", LoadRefused, [](auto& m, auto&) { return m.Pause(7); }, false, {"Pause(100)"}},
    {"Stop keeps the number", LoadMusic, [](auto& m, auto&) { return m.Stop(7) && m.Play(7, false); }, true,
     {"Stop(100)", "Play(100,0)"}},
    {"IsPlaying while playing", LoadMusic, [](auto& m, auto&) { return m.IsPlaying(7); }, true, {"IsActive(100)"}},
    {"IsPlaying while paused",
     [](auto& m, auto& b) {
         LoadMusic(m, b);
         // The layer now reports paused. IsPlaying still asks the layer, but answers false.
         b.active = BASS_ACTIVE_PAUSED;
     },
     [](auto& m, auto&) { return m.IsPlaying(7); }, false, {"IsActive(100)"}},
    {"stream volume", LoadMusic, [](auto& m, auto&) { return m.SetVolumn(7, 0.5f); }, true,
     {"SetAttribute(100,2,50%)"}},
    {"global volume below range", nullptr, [](auto& m, auto&) { return m.SetVolumn(-1); }, false, {}},
    {"global volume above range", nullptr, [](auto& m, auto&) { return m.SetVolumn(101); }, false, {}},
    {"global volume 0", nullptr, [](auto& m, auto&) { return m.SetVolumn(0); }, true, {"SetConfig(5,0)"}},
    {"global volume 100", nullptr, [](auto& m, auto&) { return m.SetVolumn(100); }, true, {"SetConfig(5,10000)"}},
    {"named pause of an unknown name", nullptr, [](auto& m, auto&) { return m.Pause("bgm"); }, false, {}},
    {"named stop of no name", nullptr, [](auto& m, auto&) { return m.Stop(static_cast<const char*>(nullptr)); },
     false, {}},
    {"one-shot sound: created, synced at its end, played",
     nullptr, [](auto& m, auto&) { return m.PlayMemoryFile(kSound, 8); }, true,
     {"Create(mem,8,0,0)", "SetSync(100,2,10,MySyncProc,100)", "Play(100,0)"}},
    {"one-shot sound looping from the start", nullptr,
     [](auto& m, auto&) { return m.PlayMemoryFile(kSound, 8, true, true); }, true,
     {"Create(mem,8,0,132)", "SetSync(100,2,10,MySyncProc,100)", "Play(100,1)"}},
    {"one-shot sound that does not decode", [](auto&, auto& b) { b.nextStream = 0; },
     [](auto& m, auto&) { return m.PlayMemoryFile(kSound, 8); }, false, {"Create(mem,8,0,0)"}},
    {"the end sync frees its stream", nullptr,
     [](auto&, auto&) {
         // Only this call, which carries the handle as user data, frees a stream. The next call,
         // with null user data, records nothing.
         CBassMusicManager::MySyncProc(1, 100, 0, reinterpret_cast<void*>(std::uintptr_t{100}));
         CBassMusicManager::MySyncProc(1, 100, 0, nullptr);
         return true;
     },
     true, {"StreamFree(100)"}},
    {"ReleaseAll frees the output and forgets every number", LoadMusic,
     [](auto& m, auto&) {
         // ReleaseAll closes the output (Free()) and forgets 7, so the Play after it makes no call
         // and answers false.
         m.ReleaseAll();
         return m.Play(7, false);
     },
     false, {"Free()"}},
};

TEST_F(MusicContract, Table)
{
    for (const MusicCase& c : kMusicCases) {
        // Failures inside the loop are labelled with the row's name.
        SCOPED_TRACE(c.name);
        // The manager is emptied while the old recorder is still in place, so its Free() is thrown
        // away with it. Assigning a fresh recorder keeps the installed address valid, and restarts
        // nextStream at 100 and answer at TRUE.
        player->ReleaseAll();
        backend = RecordingBackend();
        if (c.setUp)
            c.setUp(*player, backend);
        // The setup's calls are forgotten, so only the action's calls are compared.
        backend.calls.clear();
        EXPECT_EQ(c.act(*player, backend), c.result);
        EXPECT_EQ(backend.calls, c.calls);
    }
}

// --- the real output, with SDL's dummy audio driver.

// Forwards to the SDL2_mixer output and notes on which thread streams are freed.
class WatchingBackend final : public Bass::IBackend {
public:
    // Bound once, at construction, to the SDL2_mixer output; every call is forwarded to it.
    Bass::IBackend& real = Bass::MixerBackend();
    // Each freed handle with the thread that freed it, noted before forwarding, so a failed free
    // is noted too.
    std::vector<std::pair<HSTREAM, std::thread::id>> frees;
    // Every handle creation returned, including 0 when creation failed.
    std::vector<HSTREAM> created;

    BOOL Init(int d, DWORD f, DWORD fl, HWND w, const void* c) override { return real.Init(d, f, fl, w, c); }
    BOOL SetConfig(DWORD o, DWORD v) override { return real.SetConfig(o, v); }
    HSTREAM StreamCreateFile(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD flags) override
    {
        HSTREAM h = real.StreamCreateFile(mem, file, offset, length, flags);
        created.push_back(h);
        return h;
    }
    BOOL ChannelPlay(DWORD h, BOOL r) override { return real.ChannelPlay(h, r); }
    BOOL ChannelPause(DWORD h) override { return real.ChannelPause(h); }
    BOOL ChannelStop(DWORD h) override { return real.ChannelStop(h); }
    DWORD ChannelIsActive(DWORD h) override { return real.ChannelIsActive(h); }
    BOOL ChannelSetAttribute(DWORD h, DWORD a, float v) override { return real.ChannelSetAttribute(h, a, v); }
    HSYNC ChannelSetSync(DWORD h, DWORD t, unsigned long long p, SYNCPROC proc, void* u) override
    {
        return real.ChannelSetSync(h, t, p, proc, u);
    }
    BOOL StreamFree(HSTREAM h) override
    {
        frees.emplace_back(h, std::this_thread::get_id());
        return real.StreamFree(h);
    }
    BOOL Free() override { return real.Free(); }
};

class MusicOnDummyDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        // Prepares the process application used by the nested loops that the tests run.
        sharedsvctest::EnsureWidgetApplication();
        Bass::SetBackend(&backend);
        player = CBassMusicManager::GetInstance();
        // A fatal failure in SetUp skips the test body; TearDown still runs.
        ASSERT_TRUE(player->Init(nullptr));
    }
    void TearDown() override
    {
        // Frees the output and the numbered streams while the watching layer is still installed,
        // so those frees are noted too.
        player->ReleaseAll();
        Bass::SetBackend(nullptr);
    }

    WatchingBackend backend;
    CBassMusicManager* player = nullptr;
};

TEST_F(MusicOnDummyDriver, OneShotSoundIsFreedOnTheGuiThreadAfterItsEnd)
{
    {
        // The caller's block may go at once: its bytes are taken when the sound is created.
        std::vector<std::uint8_t> wav = testsounds::ToneWav(60);
        // The wav vector is destroyed right after this call returns, before the sound has played.
        ASSERT_TRUE(player->PlayMemoryFile(wav.data(), static_cast<DWORD>(wav.size())));
    }
    // PlayMemoryFile made exactly one stream; its handle is the one the end sync must free.
    ASSERT_EQ(backend.created.size(), 1u);
    const HSTREAM sound = backend.created[0];
    EXPECT_EQ(BASS_ChannelIsActive(sound), BASS_ACTIVE_PLAYING);
    ASSERT_TRUE(testsupport::RunNestedLoopUntil([&] { return !backend.frees.empty(); }));
    ASSERT_EQ(backend.frees.size(), 1u);
    EXPECT_EQ(backend.frees[0].first, sound);
    EXPECT_EQ(backend.frees[0].second, std::this_thread::get_id());
    // A second free of the same handle fails, so the stream really was released.
    EXPECT_FALSE(BASS_StreamFree(sound)) << "the sound must be gone";
}

TEST_F(MusicOnDummyDriver, NumberedStreamsKeepTheirStatesAndPositions)
{
    testsupport::TempFolder folder;
    std::vector<std::uint8_t> wav = testsounds::ToneWav(30);
    const std::string path = folder.Write("short.wav", std::string(wav.begin(), wav.end()));
    // Number 1 plays once and number 2 loops. A missing file is refused and leaves number 3
    // unknown.
    ASSERT_TRUE(player->LoadFromFile(1, path.c_str(), false));
    ASSERT_TRUE(player->LoadFromFile(2, path.c_str(), true));
    EXPECT_FALSE(player->LoadFromFile(3, (folder / "missing.wav").c_str(), false));
    // A stream that is loaded but was never played does not pause.
    EXPECT_FALSE(player->Pause(1)) << "only a playing stream pauses";
    ASSERT_TRUE(player->Play(1, false));
    ASSERT_TRUE(player->Play(2, false));
    EXPECT_TRUE(player->IsPlaying(1));
    // The short sound ends; the looping one goes on.
    ASSERT_TRUE(testsupport::RunNestedLoopUntil([&] { return !player->IsPlaying(1); }));
    EXPECT_TRUE(player->IsPlaying(2));
    EXPECT_TRUE(player->Pause(2));
    EXPECT_FALSE(player->IsPlaying(2));
    EXPECT_TRUE(player->Play(2, false));
    EXPECT_TRUE(player->IsPlaying(2));
    EXPECT_TRUE(player->Stop(2));
    EXPECT_FALSE(player->IsPlaying(2));
    // A sound that has played to its end starts again when played.
    EXPECT_TRUE(player->Play(1, false));
    EXPECT_TRUE(player->IsPlaying(1));
    // No numbered stream was freed along the way, not even the one that ended.
    EXPECT_TRUE(backend.frees.empty()) << "numbered streams live until ReleaseAll";
}

TEST_F(MusicOnDummyDriver, SoundsAreDecodedAwayFromTheCallerAndDamagedOnesStaySilent)
{
    // What is not a sound at all is refused at once.
    const std::string text = "not a sound, only words";
    // Bytes that are not a sound are refused at once, with handle 0.
    EXPECT_EQ(BASS_StreamCreateFile(TRUE, text.data(), 0, static_cast<DWORD>(text.size()), 0), 0u);

    // A sound whose head looks right but whose body is damaged: it exists, plays silence,
    // ends, and its end sync comes as for any other sound.
    std::vector<std::uint8_t> damaged = testsounds::ToneWav(30);
    // Every byte from index 12 onward is overwritten with (i*7) truncated to a byte; the first 12
    // bytes are kept.
    for (std::size_t i = 12; i < damaged.size(); ++i)
        damaged[i] = static_cast<std::uint8_t>(i * 7);
    const HSTREAM bad = BASS_StreamCreateFile(TRUE, damaged.data(), 0, static_cast<DWORD>(damaged.size()), 0);
    ASSERT_NE(bad, 0u);
    bool ended = false;
    // A capture-free lambda converts to a plain callback and sets the flag through its user
    // pointer; the loop below waits on that flag.
    ASSERT_NE(BASS_ChannelSetSync(bad, BASS_SYNC_END, 0,
                                  [](HSYNC, DWORD, DWORD, void* user) { *static_cast<bool*>(user) = true; }, &ended),
              0u);
    ASSERT_TRUE(BASS_ChannelPlay(bad, FALSE));
    ASSERT_TRUE(testsupport::RunNestedLoopUntil([&] { return ended; }));
    EXPECT_EQ(BASS_ChannelIsActive(bad), BASS_ACTIVE_STOPPED);

    // Streams freed while they wait for the decoder, and the output closed with more
    // waiting: nothing is decoded into a stream that is gone, and closing waits for the
    // decoder.
    const std::vector<std::uint8_t> tone = testsounds::ToneWav(2000);
    std::vector<HSTREAM> streams;
    // Six streams are made at once, so several are still queued for the decoder when one is freed
    // and when the output closes.
    for (int i = 0; i < 6; ++i)
        streams.push_back(BASS_StreamCreateFile(TRUE, tone.data(), 0, static_cast<DWORD>(tone.size()), 0));
    for (HSTREAM stream : streams)
        ASSERT_NE(stream, 0u);
    EXPECT_TRUE(BASS_StreamFree(streams[0]));
    EXPECT_TRUE(BASS_ChannelPlay(streams[1], FALSE));
    EXPECT_EQ(BASS_ChannelIsActive(streams[1]), BASS_ACTIVE_PLAYING) << "playing while it is decoded";
    EXPECT_TRUE(BASS_Free());
    // Closing the output also ends the streams on it.
    EXPECT_EQ(BASS_ChannelIsActive(streams[1]), BASS_ACTIVE_STOPPED) << "gone with the output";

    // The output opens again and decodes again.
    ASSERT_TRUE(player->Init(nullptr));
    const HSTREAM again = BASS_StreamCreateFile(TRUE, tone.data(), 0, static_cast<DWORD>(tone.size()), 0);
    ASSERT_NE(again, 0u);
    ASSERT_TRUE(BASS_ChannelPlay(again, FALSE));
}

// --- the real output on ALSA, which on a machine without a sound card cannot open a device.

// What the platform layer reports, with the thread that reported it.
struct Reports {
    static Reports& Instance()
    {
        // A function-local static, created once in a thread-safe way; Sink reaches it from
        // whatever thread reports.
        static Reports reports;
        return reports;
    }
    // Static, so it can be passed as a plain function pointer. It locks because reports come from
    // other threads.
    static void Sink(const char* text)
    {
        std::lock_guard<std::mutex> guard(Instance().lock);
        Instance().lines.emplace_back(text, std::this_thread::get_id());
    }
    std::vector<std::pair<std::string, std::thread::id>> Take()
    {
        std::lock_guard<std::mutex> guard(lock);
        // Returns the collected lines and leaves the list empty, so each check sees only the
        // reports made since the last Take.
        return std::exchange(lines, {});
    }
    bool Any()
    {
        std::lock_guard<std::mutex> guard(lock);
        return !lines.empty();
    }
    std::mutex lock;
    std::vector<std::pair<std::string, std::thread::id>> lines;
};

// Standard error written into a file while it lives.
class CapturedStandardError {
public:
    // Saves the real standard error with dup(2), then points descriptor 2 at a truncated file.
    // O_CLOEXEC keeps both descriptors out of child processes. Flushing first keeps text that is
    // still buffered out of the file.
    explicit CapturedStandardError(const std::string& path)
        : m_path(path), m_saved(::dup(2)), m_file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600))
    {
        std::fflush(stderr);
        ::dup2(m_file, 2);
    }
    ~CapturedStandardError() { Restore(); }
    // Callable more than once: m_saved = -1 turns later calls, and the destructor, into no-ops.
    // Calling it early lets the test read the file while the capture object still exists.
    void Restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        ::close(m_file);
        m_saved = -1;
    }

private:
    std::string m_path;
    int m_saved;
    int m_file;
};

TEST(MusicOnAlsa, TheDeviceOpensOffTheCallersThreadAndTheSoundLibraryIsReportedNotPrinted)
{
    testsupport::TempFolder folder;
    sharedsvctest::EnsureWidgetApplication();
    // Discards reports left by earlier tests.
    Reports::Instance().Take();
    CBassMusicManager::SetReportSink(&Reports::Sink);  // the route the program takes
    ::setenv("SDL_AUDIODRIVER", "alsa", 1);
    // The real output, with the driver chosen just above.
    Bass::SetBackend(nullptr);
    // Captured from before the output opens, so anything the sound library prints during opening
    // lands in the file.
    CapturedStandardError captured(folder / "stderr.txt");

    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, 0);  // silent where a device opens
    const std::vector<std::uint8_t> tone = testsounds::ToneWav(30);
    const HSTREAM stream = BASS_StreamCreateFile(TRUE, tone.data(), 0, static_cast<DWORD>(tone.size()), 0);
    bool ended = false;
    // Stream creation can fail when no device opens; then nothing is played or synced.
    if (stream != 0) {
        BASS_ChannelSetSync(stream, BASS_SYNC_END, 0, [](HSYNC, DWORD, DWORD, void* user) { *static_cast<bool*>(user) = true; },
                            &ended);
        BASS_ChannelPlay(stream, FALSE);
    }
    // Either the device opened and the sound played, or the output reported that it has none.
    const bool settled = testsupport::RunNestedLoopUntil([&] { return ended || Reports::Instance().Any(); }, 10000);
    const HSTREAM later = BASS_StreamCreateFile(TRUE, tone.data(), 0, static_cast<DWORD>(tone.size()), 0);
    EXPECT_TRUE(BASS_Free());
    // Standard error, the driver and the sink are all restored before the first assertion, so a
    // failure does not leave them set for later tests.
    captured.Restore();
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    CBassMusicManager::SetReportSink(nullptr);
    ASSERT_TRUE(settled);

    EXPECT_EQ(folder.Read("stderr.txt").find("ALSA lib"), std::string::npos) << folder.Read("stderr.txt");
    const auto reports = Reports::Instance().Take();
    // Every report came from a thread other than the test's own, which is where the device is
    // opened.
    for (const auto& [text, thread] : reports)
        EXPECT_NE(thread, std::this_thread::get_id()) << text;
    if (!ended) {
        // No device: said once, with what the sound library said, and no stream is made.
        ASSERT_EQ(reports.size(), 1u);
        // rfind(prefix, 0) == 0 checks that the report starts with the prefix.
        EXPECT_EQ(reports[0].first.rfind("audio: no output: ", 0), 0u) << reports[0].first;
        EXPECT_EQ(later, 0u);
    }
}

}  // namespace

// The sound device does not answer: SDL's disk output writes to a FIFO that nobody reads,
// and its opening waits for a reader. Freeing the output waits a bounded time and says so;
// no output opens while that device is still being opened; once it opens (a reader came),
// the output's thread closes it and ends by itself, and the next output opens.
TEST(MusicOnADeviceThatHangs, FreeWaitsABoundedTimeAndTheNextOutputWaitsForTheDevice)
{
    testsupport::TempFolder folder;
    sharedsvctest::EnsureWidgetApplication();
    const std::string device = folder / "device";
    // Opening a FIFO to write blocks until a reader opens it. This is what keeps the disk driver's
    // opening waiting.
    ASSERT_EQ(::mkfifo(device.c_str(), 0600), 0);
    Reports::Instance().Take();
    CBassMusicManager::SetReportSink(&Reports::Sink);
    Bass::SetBackend(nullptr);
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", device.c_str(), 1);
    // Each call takes every pending report, so a line seen once cannot be matched again.
    auto said = [](const std::string& text) {
        for (const auto& [line, thread] : Reports::Instance().Take())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    };

    // Init succeeds even though the device is still waiting to open.
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(BASS_Free());
    // A bound for a close that would otherwise wait for the device without end.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    EXPECT_TRUE(said("audio: the device did not close within 2000 ms; it closes by itself"));
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The driver is dummy now, but Init is still refused while the disk device has not closed.
    EXPECT_FALSE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    EXPECT_TRUE(said("audio: no output: the device of the last output has not closed yet"));

    // A reader: the device opens, and the thread closes it at once and ends.
    const int reader = ::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    char drained[4096];
    // Each round drains what the driver wrote, so it does not block on a full pipe, then tries
    // Init until the old device has closed.
    const bool opened = testsupport::RunNestedLoopUntil([&] {
        while (::read(reader, drained, sizeof drained) > 0) {
        }
        return BASS_Init(-1, 44100, 0, nullptr, nullptr) == TRUE;
    }, 10000);
    ::close(reader);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(BASS_Free());
    ::unsetenv("SDL_DISKAUDIOFILE");
    CBassMusicManager::SetReportSink(nullptr);
}
