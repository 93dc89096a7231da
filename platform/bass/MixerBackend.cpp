// The audio output: SDL2_mixer opens the device and decodes the files; the streams are
// mixed here, in SDL_mixer's music hook on the audio thread. SDL2_mixer (and the decoders
// and sound servers it needs) is loaded when the output is first opened, not at start.
//
// Threads: the output has a thread of its own, started by Init, which loads the library,
// opens the device (which may take a few hundred milliseconds), then decodes the streams
// in the order they were made (a 30-second piece of music takes a few hundred
// milliseconds), and closes the device when the output is freed. Free waits for it a
// bounded time: a device that does not answer (a sound server that hangs) keeps the thread
// in its opening, and it is left to close the device and end by itself; the backend lives
// as long as the process, so the thread never outlives what it touches, and no output
// opens again until it has ended. A stream exists, and plays silence in place, before its
// samples arrive; when the device cannot be opened the streams made meanwhile go and no
// more are made. The audio thread only reads samples and
// moves positions under m_lock. A stream that reaches its end is noted there; its end syncs
// are called later on the thread that opened the output, through its Qt event loop, so a
// sync that frees its stream frees it there, and no stream memory is ever released on the
// audio thread.
//
// Trouble goes to the platform's report (the program's log), once for each opening: the
// library that cannot be loaded, the device that cannot be opened, and what the sound
// library (ALSA) says meanwhile, which it would otherwise print line by line on the
// terminal (about ten lines on a machine without a sound card).
#include "platform/bass/Bass.h"

#include <QObject>
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <thread>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/win32/LazyLibrary.h"
#include "platform/win32/NativePath.h"
#include "platform/win32/Report.h"

namespace Bass {
namespace {

constexpr int kChannels = 2;
constexpr int kBlockFrames = 1024;

// The calls of SDL2 and SDL2_mixer made here, from the library loaded on first use.
struct MixerLibrary {
    decltype(&SDL_InitSubSystem) initSubSystem = nullptr;
    decltype(&SDL_GetError) getError = nullptr;
    decltype(&SDL_QuitSubSystem) quitSubSystem = nullptr;
    decltype(&SDL_RWFromConstMem) fromConstMem = nullptr;
    decltype(&SDL_TLSCleanup) threadCleanup = nullptr;
    decltype(&Mix_OpenAudioDevice) openAudioDevice = nullptr;
    decltype(&Mix_CloseAudio) closeAudio = nullptr;
    decltype(&Mix_HookMusic) hookMusic = nullptr;
    decltype(&Mix_LoadWAV_RW) loadWav = nullptr;
    decltype(&Mix_FreeChunk) freeChunk = nullptr;
    bool loaded = false;
};

// Null when the library or one of its calls is missing (reported once: the lobby goes on
// without sound).
const MixerLibrary* Mixer()
{
    static const MixerLibrary* const mixer = []() -> const MixerLibrary* {
        static win32::CLazyLibrary library("libSDL2_mixer-2.0.so.0");
        static MixerLibrary calls;
        calls.loaded = library.Open() && library.Find(calls.initSubSystem, "SDL_InitSubSystem") &&
                       library.Find(calls.getError, "SDL_GetError") &&
                       library.Find(calls.quitSubSystem, "SDL_QuitSubSystem") &&
                       library.Find(calls.fromConstMem, "SDL_RWFromConstMem") &&
                       library.Find(calls.threadCleanup, "SDL_TLSCleanup") &&
                       library.Find(calls.openAudioDevice, "Mix_OpenAudioDevice") &&
                       library.Find(calls.closeAudio, "Mix_CloseAudio") &&
                       library.Find(calls.hookMusic, "Mix_HookMusic") &&
                       library.Find(calls.loadWav, "Mix_LoadWAV_RW") &&
                       library.Find(calls.freeChunk, "Mix_FreeChunk");
        if (!calls.loaded)
            win32::Report(("audio: no output: " + library.Error()).c_str());
        return calls.loaded ? &calls : nullptr;
    }();
    return mixer;
}

// What the sound library (ALSA, which SDL loads for its output) says: its own handler
// prints each message on standard error; this one keeps the first and counts the rest
// until Report tells them, once.
class SoundLibraryNotes {
public:
    // Takes the sound library's messages from now on (when the library is there at all).
    static void Listen()
    {
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        static const bool listening = [] {
            static win32::CLazyLibrary library("libasound.so.2");
            SetHandler setHandler = nullptr;
            return library.Open() && library.Find(setHandler, "snd_lib_error_set_handler") &&
                   setHandler(&SoundLibraryNotes::Note) == 0;
        }();
        (void)listening;
    }

    // One report of what was said since the last one, under `heading`; nothing when nothing
    // was said and `always` is not set.
    static void Report(const std::string& heading, bool always)
    {
        std::string first;
        int more = 0;
        {
            std::lock_guard<std::mutex> guard(Lock());
            first.swap(First());
            more = std::exchange(More(), 0);
        }
        if (first.empty() && !always)
            return;
        std::string text = heading;
        if (!first.empty()) {
            text += " (the sound library: " + first;
            if (more > 0)
                text += ", and " + std::to_string(more) + " more";
            text += ")";
        }
        win32::Report(text.c_str());
    }

private:
    static void Note(const char* file, int line, const char* function, int, const char* format, ...)
    {
        char message[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(message, sizeof message, format != nullptr ? format : "", args);
        va_end(args);
        std::lock_guard<std::mutex> guard(Lock());
        if (First().empty()) {
            First() = std::string(message) + " [" + (file != nullptr ? file : "?") + ":" + std::to_string(line) +
                      " " + (function != nullptr ? function : "?") + "]";
        } else {
            ++More();
        }
    }
    static std::mutex& Lock()
    {
        static std::mutex lock;
        return lock;
    }
    static std::string& First()
    {
        static std::string first;
        return first;
    }
    static int& More()
    {
        static int more = 0;
        return more;
    }
};

struct Sync {
    HSYNC id;
    SYNCPROC proc;
    void* user;
};

struct Stream {
    std::vector<std::int16_t> samples;  // interleaved stereo at the output rate
    std::size_t frames = 0;
    std::size_t position = 0;  // in frames
    DWORD state = BASS_ACTIVE_STOPPED;
    bool loop = false;
    bool decoded = false;  // the decoder has been at it (a sound it could not read has no frames)
    float volume = 1.0f;
    std::vector<Sync> syncs;
};

// Whether the bytes begin as one of the formats played (WAV, Ogg, FLAC, MP3): anything else
// is refused when the stream is made, before the decoder sees it.
bool LooksLikeSound(const std::vector<std::uint8_t>& bytes)
{
    auto starts = [&bytes](std::size_t at, const char* text) {
        const std::size_t size = std::strlen(text);
        return bytes.size() >= at + size && std::memcmp(bytes.data() + at, text, size) == 0;
    };
    const bool mpegFrame = bytes.size() >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0;
    return (starts(0, "RIFF") && starts(8, "WAVE")) || starts(0, "OggS") || starts(0, "fLaC") || starts(0, "ID3") ||
           mpegFrame;
}

// The whole file at a GBK path; false when it cannot be read.
bool ReadSoundFile(const char* gbkPath, std::vector<std::uint8_t>& bytes)
{
    std::ifstream file(win32::ToNativePath(gbkPath), std::ios::binary);
    if (!file)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

class CMixerBackend final : public IBackend {
public:
    BOOL Init(int device, DWORD freq, DWORD flags, HWND win, const void* clsid) override;
    BOOL SetConfig(DWORD option, DWORD value) override;
    HSTREAM StreamCreateFile(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD flags) override;
    BOOL ChannelPlay(DWORD handle, BOOL restart) override;
    BOOL ChannelPause(DWORD handle) override;
    BOOL ChannelStop(DWORD handle) override;
    DWORD ChannelIsActive(DWORD handle) override;
    BOOL ChannelSetAttribute(DWORD handle, DWORD attribute, float value) override;
    HSYNC ChannelSetSync(DWORD handle, DWORD type, unsigned long long param, SYNCPROC proc, void* user) override;
    BOOL StreamFree(HSTREAM handle) override;
    BOOL Free() override;

private:
    struct DecodeJob {
        DWORD handle;
        std::vector<std::uint8_t> bytes;
    };
    // The thread of one opening: its decoding jobs, whether it was told to stop, whether it
    // has ended. Shared with the thread, which may outlive its opening.
    struct Output {
        std::mutex lock;
        std::condition_variable changed;
        std::deque<DecodeJob> jobs;
        bool stop = false;
        bool ended = false;
    };
    // How long Free waits for the output's thread to close the device.
    static constexpr int kCloseWaitMs = 2000;

    static void MixHook(void* self, Uint8* out, int bytes);
    // The output's thread: opens the device, takes the decoding jobs in order until told to
    // stop, and closes the device it opened.
    void RunOutput(Output& output, int freq);
    // False, with SDL's reason, when the device cannot be opened.
    bool OpenDevice(const MixerLibrary* mixer, int freq, std::string& failure);
    void Decode(const MixerLibrary* mixer, DecodeJob& job);
    // Ends the output's thread after the job it is at (the jobs not begun are dropped) and
    // waits up to `waitMs` for it; true when it has ended (the device is closed then).
    bool StopOutput(int waitMs);
    void Mix(std::int16_t* out, int frames);
    void MixBlock(std::int16_t* out, int frames, std::vector<DWORD>& ended);
    void DeliverSyncs();
    Stream* Find(DWORD handle);  // under m_lock

    std::mutex m_lock;
    std::map<DWORD, std::unique_ptr<Stream>> m_streams;
    std::vector<DWORD> m_ended;  // streams whose end syncs wait for the opening thread
    std::vector<std::int32_t> m_accumulator = std::vector<std::int32_t>(kBlockFrames * kChannels);
    std::vector<DWORD> m_endedNow;  // audio thread's scratch list
    DWORD m_globalVolume = 10000;
    DWORD m_nextHandle = 1;
    DWORD m_nextSync = 1;
    bool m_open = false;    // from Init to Free, on the caller's thread
    bool m_failed = false;  // the device could not be opened (under m_lock)
    std::atomic<bool> m_deliveryPosted{false};
    // The thread of the last opening (started by each Init).
    std::shared_ptr<Output> m_output;
    // Lives on the opening thread; the syncs are delivered through its event queue (set and
    // cleared under m_lock, which the audio thread reads it under).
    QObject* m_receiver = nullptr;
};

Stream* CMixerBackend::Find(DWORD handle)
{
    auto it = m_streams.find(handle);
    return it == m_streams.end() ? nullptr : it->second.get();
}

BOOL CMixerBackend::Init(int device, DWORD freq, DWORD, HWND, const void*)
{
    if (m_open || freq == 0 || device < -1)
        return FALSE;
    if (m_output && !StopOutput(0)) {
        win32::Report("audio: no output: the device of the last output has not closed yet");
        return FALSE;
    }
    // The device opens on the output's thread: the caller does not wait for the library to
    // load or for the sound server.
    auto output = std::make_shared<Output>();
    try {
        std::thread([this, output, freq] { RunOutput(*output, static_cast<int>(freq)); }).detach();
    } catch (const std::system_error&) {
        win32::Report("audio: no output: no thread for it");
        return FALSE;
    }
    m_output = std::move(output);
    std::lock_guard<std::mutex> guard(m_lock);
    m_receiver = new QObject();
    m_open = true;
    m_failed = false;
    return TRUE;
}

bool CMixerBackend::OpenDevice(const MixerLibrary* mixer, int freq, std::string& failure)
{
    SoundLibraryNotes::Listen();
    if (mixer->initSubSystem(SDL_INIT_AUDIO) != 0) {
        failure = mixer->getError();
        return false;
    }
    // No format changes allowed: SDL converts, so every decoded stream has the format
    // that Mix() adds up.
    if (mixer->openAudioDevice(freq, AUDIO_S16SYS, kChannels, kBlockFrames, nullptr, 0) != 0) {
        failure = mixer->getError();
        mixer->quitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    mixer->hookMusic(&CMixerBackend::MixHook, this);
    return true;
}

void CMixerBackend::RunOutput(Output& output, int freq)
{
    const MixerLibrary* mixer = Mixer();
    std::string failure;
    const bool opened = mixer != nullptr && OpenDevice(mixer, freq, failure);
    if (!opened) {
        // The streams made meanwhile go (their memory with them, here), and no more are made.
        std::map<DWORD, std::unique_ptr<Stream>> gone;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_failed = true;
            gone.swap(m_streams);
            m_ended.clear();
        }
        if (mixer != nullptr)
            SoundLibraryNotes::Report("audio: no output: " + failure, true);
    } else {
        SoundLibraryNotes::Report("audio: output opened", false);
    }
    for (;;) {
        DecodeJob job;
        {
            std::unique_lock<std::mutex> hold(output.lock);
            output.changed.wait(hold, [&output] { return output.stop || !output.jobs.empty(); });
            if (output.stop)
                break;
            job = std::move(output.jobs.front());
            output.jobs.pop_front();
        }
        if (opened)
            Decode(mixer, job);
    }
    if (opened) {
        mixer->hookMusic(nullptr, nullptr);
        mixer->closeAudio();  // the audio thread has ended when this returns
        mixer->quitSubSystem(SDL_INIT_AUDIO);
        SoundLibraryNotes::Report("audio: while the output was open", false);
    }
    // What SDL keeps for this thread (the text of its last error) goes with it.
    if (mixer != nullptr)
        mixer->threadCleanup();
    {
        std::lock_guard<std::mutex> hold(output.lock);
        output.ended = true;
    }
    output.changed.notify_all();
}

BOOL CMixerBackend::Free()
{
    if (!m_open)
        return FALSE;
    // The device closes on the output's thread, after the decoding it is at.
    if (!StopOutput(kCloseWaitMs))
        win32::Report(("audio: the device did not close within " + std::to_string(kCloseWaitMs) +
                       " ms; it closes by itself").c_str());
    std::map<DWORD, std::unique_ptr<Stream>> streams;
    QObject* receiver = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        streams.swap(m_streams);
        m_ended.clear();
        m_open = false;
        receiver = std::exchange(m_receiver, nullptr);
    }
    delete receiver;  // syncs still queued for it are dropped
    m_deliveryPosted = false;
    return TRUE;
}

BOOL CMixerBackend::SetConfig(DWORD option, DWORD value)
{
    if (option != BASS_CONFIG_GVOL_STREAM || value > 10000)
        return FALSE;
    std::lock_guard<std::mutex> guard(m_lock);
    m_globalVolume = value;
    return TRUE;
}

HSTREAM CMixerBackend::StreamCreateFile(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD flags)
{
    if (!m_open || file == nullptr)
        return 0;
    // The bytes are taken now (the caller's block may go at once); the decoder reads them.
    std::vector<std::uint8_t> bytes;
    if (mem) {
        if (length == 0)
            return 0;
        const auto* from = static_cast<const std::uint8_t*>(file) + offset;
        bytes.assign(from, from + length);
    } else {
        // Parts of files are not needed by the player.
        if (offset != 0 || length != 0 || !ReadSoundFile(static_cast<const char*>(file), bytes))
            return 0;
    }
    if (!LooksLikeSound(bytes))
        return 0;
    auto stream = std::make_unique<Stream>();
    stream->loop = (flags & BASS_SAMPLE_LOOP) != 0;
    DWORD handle = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_failed)
            return 0;  // no device
        handle = m_nextHandle++;
        m_streams.emplace(handle, std::move(stream));
    }
    {
        std::lock_guard<std::mutex> guard(m_output->lock);
        m_output->jobs.push_back({handle, std::move(bytes)});
    }
    m_output->changed.notify_all();
    return handle;
}

void CMixerBackend::Decode(const MixerLibrary* mixer, DecodeJob& job)
{
    std::vector<std::int16_t> samples;
    SDL_RWops* source = mixer->fromConstMem(job.bytes.data(), static_cast<int>(job.bytes.size()));
    Mix_Chunk* chunk = source != nullptr ? mixer->loadWav(source, 1) : nullptr;
    if (chunk != nullptr) {
        const std::size_t frames = chunk->alen / (sizeof(std::int16_t) * kChannels);
        const auto* from = reinterpret_cast<const std::int16_t*>(chunk->abuf);
        samples.assign(from, from + frames * kChannels);
        mixer->freeChunk(chunk);
    } else {
        win32::Report(("audio: stream " + std::to_string(job.handle) + " could not be decoded: it stays silent").c_str());
    }
    std::lock_guard<std::mutex> guard(m_lock);
    if (Stream* stream = Find(job.handle)) {  // not freed meanwhile
        stream->samples.swap(samples);
        stream->frames = stream->samples.size() / kChannels;
        stream->decoded = true;
    }
    // The samples of a freed stream go here, on this thread, after the lock.
}

bool CMixerBackend::StopOutput(int waitMs)
{
    if (!m_output)
        return true;
    std::unique_lock<std::mutex> hold(m_output->lock);
    m_output->stop = true;
    m_output->jobs.clear();
    m_output->changed.notify_all();
    Output& output = *m_output;
    return output.changed.wait_for(hold, std::chrono::milliseconds(waitMs), [&output] { return output.ended; });
}

BOOL CMixerBackend::ChannelPlay(DWORD handle, BOOL restart)
{
    std::lock_guard<std::mutex> guard(m_lock);
    Stream* stream = Find(handle);
    if (stream == nullptr)
        return FALSE;
    if (restart || (stream->decoded && stream->position >= stream->frames))
        stream->position = 0;
    stream->state = BASS_ACTIVE_PLAYING;
    return TRUE;
}

BOOL CMixerBackend::ChannelPause(DWORD handle)
{
    std::lock_guard<std::mutex> guard(m_lock);
    Stream* stream = Find(handle);
    if (stream == nullptr || stream->state != BASS_ACTIVE_PLAYING)
        return FALSE;
    stream->state = BASS_ACTIVE_PAUSED;
    return TRUE;
}

BOOL CMixerBackend::ChannelStop(DWORD handle)
{
    std::lock_guard<std::mutex> guard(m_lock);
    Stream* stream = Find(handle);
    if (stream == nullptr)
        return FALSE;
    stream->state = BASS_ACTIVE_STOPPED;
    return TRUE;
}

DWORD CMixerBackend::ChannelIsActive(DWORD handle)
{
    std::lock_guard<std::mutex> guard(m_lock);
    Stream* stream = Find(handle);
    return stream == nullptr ? BASS_ACTIVE_STOPPED : stream->state;
}

BOOL CMixerBackend::ChannelSetAttribute(DWORD handle, DWORD attribute, float value)
{
    std::lock_guard<std::mutex> guard(m_lock);
    Stream* stream = Find(handle);
    if (stream == nullptr || attribute != BASS_ATTRIB_VOL || !(value == value))
        return FALSE;
    stream->volume = std::clamp(value, 0.0f, 1.0f);
    return TRUE;
}

HSYNC CMixerBackend::ChannelSetSync(DWORD handle, DWORD type, unsigned long long, SYNCPROC proc, void* user)
{
    std::lock_guard<std::mutex> guard(m_lock);
    Stream* stream = Find(handle);
    if (stream == nullptr || type != BASS_SYNC_END || proc == nullptr)
        return 0;
    const HSYNC id = m_nextSync++;
    stream->syncs.push_back({id, proc, user});
    return id;
}

BOOL CMixerBackend::StreamFree(HSTREAM handle)
{
    std::unique_ptr<Stream> gone;  // released after the lock, on this thread
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_streams.find(handle);
    if (it == m_streams.end())
        return FALSE;
    gone = std::move(it->second);
    m_streams.erase(it);
    return TRUE;
}

void CMixerBackend::MixHook(void* self, Uint8* out, int bytes)
{
    static_cast<CMixerBackend*>(self)->Mix(reinterpret_cast<std::int16_t*>(out),
                                           bytes / static_cast<int>(sizeof(std::int16_t) * kChannels));
}

void CMixerBackend::Mix(std::int16_t* out, int frames)
{
    bool post = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_endedNow.clear();
        for (int done = 0; done < frames;) {
            const int block = std::min(kBlockFrames, frames - done);
            MixBlock(out + static_cast<std::ptrdiff_t>(done) * kChannels, block, m_endedNow);
            done += block;
        }
        if (!m_endedNow.empty()) {
            m_ended.insert(m_ended.end(), m_endedNow.begin(), m_endedNow.end());
            post = !m_deliveryPosted.exchange(true);
        }
        if (post && m_receiver != nullptr) {
            QMetaObject::invokeMethod(
                m_receiver, [this] { DeliverSyncs(); }, Qt::QueuedConnection);
        }
    }
}

void CMixerBackend::MixBlock(std::int16_t* out, int frames, std::vector<DWORD>& ended)
{
    const std::size_t samples = static_cast<std::size_t>(frames) * kChannels;
    std::fill_n(m_accumulator.begin(), samples, 0);
    const float global = static_cast<float>(m_globalVolume) / 10000.0f;
    for (auto& [handle, stream] : m_streams) {
        // A stream still being decoded plays silence and stays where it is.
        if (stream->state != BASS_ACTIVE_PLAYING || !stream->decoded)
            continue;
        const float gain = stream->volume * global;
        std::size_t written = 0;
        while (written < static_cast<std::size_t>(frames)) {
            if (stream->position >= stream->frames) {
                if (!stream->syncs.empty())
                    ended.push_back(handle);
                if (stream->loop && stream->frames > 0) {
                    stream->position = 0;
                } else {
                    stream->state = BASS_ACTIVE_STOPPED;
                    break;
                }
            }
            const std::size_t take = std::min(static_cast<std::size_t>(frames) - written,
                                              stream->frames - stream->position);
            const std::int16_t* from = stream->samples.data() + stream->position * kChannels;
            std::int32_t* to = m_accumulator.data() + written * kChannels;
            for (std::size_t i = 0; i < take * kChannels; ++i)
                to[i] += static_cast<std::int32_t>(static_cast<float>(from[i]) * gain);
            stream->position += take;
            written += take;
        }
        // A stream that ended exactly at the end of this block ends now, not one block late.
        if (stream->state == BASS_ACTIVE_PLAYING && stream->position >= stream->frames && !stream->loop) {
            stream->state = BASS_ACTIVE_STOPPED;
            if (!stream->syncs.empty())
                ended.push_back(handle);
        }
    }
    for (std::size_t i = 0; i < samples; ++i)
        out[i] = static_cast<std::int16_t>(std::clamp<std::int32_t>(m_accumulator[i], -32768, 32767));
}

void CMixerBackend::DeliverSyncs()
{
    std::vector<DWORD> ended;
    std::vector<std::pair<DWORD, Sync>> calls;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_deliveryPosted = false;
        ended.swap(m_ended);
        for (DWORD handle : ended) {
            if (Stream* stream = Find(handle))
                for (const Sync& sync : stream->syncs)
                    calls.emplace_back(handle, sync);
        }
    }
    for (const auto& [handle, sync] : calls) {
        // An earlier sync of this round may have freed the stream.
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (Find(handle) == nullptr)
                continue;
        }
        sync.proc(sync.id, handle, 0, sync.user);
    }
}

}  // namespace

IBackend& MixerBackend()
{
    // Never destroyed: an output's thread may outlive every opening (see above).
    static CMixerBackend* const backend = new CMixerBackend;
    return *backend;
}

}  // namespace Bass
