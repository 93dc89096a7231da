// The shared services' two costs:
// - the chat word filter over 1 MB of chat text with 2,000 words, beside a plain search of
//   the same words in the same text (std::string::find per word); prints both times;
// - mixing 16 playing streams on SDL's dummy audio driver for two seconds: prints the
//   process's processor time beside the wall time (the share of one core).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "platform/bass/Bass.h"
#include "sharedsvc/ChatFilter.h"
#include "platform/brannic/LittleEndian.h"

namespace {

// The fixed seed gives the same corpus and word list on every run.
std::mt19937 g_random(7);

// Each word has 2 or 3 two-byte characters, with lead bytes from 0xB0 to 0xD7 and trail bytes from
// 0xA1 to 0xFE.
std::string RandomGbkWord()
{
    std::string word;
    const int characters = 2 + static_cast<int>(g_random() % 2);
    for (int i = 0; i < characters; ++i) {
        word.push_back(static_cast<char>(0xB0 + g_random() % 0x28));  // common characters
        word.push_back(static_cast<char>(0xA1 + g_random() % 0x5E));
    }
    return word;
}

std::string RandomAsciiWord()
{
    std::string word;
    // Gives between 3 and 8 lowercase letters.
    const int letters = 3 + static_cast<int>(g_random() % 6);
    for (int i = 0; i < letters; ++i)
        word.push_back(static_cast<char>('a' + g_random() % 26));
    return word;
}

struct Corpus {
    std::string text;
    std::vector<std::string> words;
    std::string wordFile;
};

// Built once on first use and shared by both benchmarks and main, so every timing searches the
// same text.
const Corpus& TheCorpus()
{
    static const Corpus corpus = [] {
        Corpus c;
        for (int i = 0; i < 2000; ++i)
            c.words.push_back(i % 2 ? RandomGbkWord() : RandomAsciiWord());
        for (std::size_t i = 0; i < c.words.size(); ++i)
            c.wordFile += (i ? "|" : "") + c.words[i];
        // Tokens are added until the text reaches 1 MiB. About four in five are followed by a
        // space and the rest by a fullwidth comma, and roughly one in 500 also brings a listed
        // word.
        while (c.text.size() < 1024 * 1024) {
            c.text += g_random() % 3 ? RandomGbkWord() : RandomAsciiWord();
            c.text += g_random() % 5 ? " " : "，";
            if (g_random() % 500 == 0)
                c.text += c.words[g_random() % c.words.size()];  // now and then a banned word
        }
        return c;
    }();
    return corpus;
}

double g_filterSeconds = 0;
double g_findSeconds = 0;

void BM_ChatFilter(benchmark::State& state)
{
    const Corpus& corpus = TheCorpus();
    Pelmora::CChatWordFilter filter;
    filter.SetWordList(corpus.wordFile);
    for (auto _ : state) {
        // A fresh copy every iteration means each pass starts from the same corpus whatever Filter
        // does to it.
        std::string text = corpus.text;
        std::string word;
        benchmark::DoNotOptimize(filter.Filter(text, word));
    }
}
BENCHMARK(BM_ChatFilter)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PlainFind(benchmark::State& state)
{
    const Corpus& corpus = TheCorpus();
    for (auto _ : state) {
        std::string text = corpus.text;
        std::size_t hits = 0;
        for (const std::string& word : corpus.words)
            for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size()))
                ++hits;
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_PlainFind)->Unit(benchmark::kMillisecond)->Iterations(5);

// Adds the user and system time of the whole process, so every thread, the audio mixer's among
// them, is counted.
double CpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::vector<std::uint8_t> ToneWav(unsigned ms, double hz)
{
    // Builds 16-bit stereo PCM at 44,100 Hz, 4 bytes per frame. For 1000 ms that is 44,100 frames,
    // 176,400 data bytes and a RIFF size of 176,436.
    const std::uint32_t rate = 44100, frames = rate * ms / 1000, bytes = frames * 4;
    std::vector<std::uint8_t> out;
    auto u32 = [&](std::uint32_t v) { LittleEndian::AppendU32(out, v); };
    auto u16 = [&](std::uint16_t v) { LittleEndian::AppendU16(out, v); };
    out.insert(out.end(), {'R', 'I', 'F', 'F'}); u32(36 + bytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}); u32(16); u16(1); u16(2); u32(rate); u32(rate * 4); u16(4); u16(16);
    out.insert(out.end(), {'d', 'a', 't', 'a'}); u32(bytes);
    for (std::uint32_t i = 0; i < frames; ++i) {
        // The amplitude is 2000, and the same sample goes to both channels.
        auto s = static_cast<std::int16_t>(2000 * std::sin(2 * 3.14159265 * hz * i / rate));
        u16(static_cast<std::uint16_t>(s)); u16(static_cast<std::uint16_t>(s));
    }
    return out;
}

// Returns processor seconds spent while 16 looping streams play for `seconds` of wall time.
double MixSixteenStreams(double seconds)
{
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Qt keeps references to argc and argv, so they and the application object are static and
    // outlive this call.
    static int argc = 1;
    static char name[] = "bench_sharedsvc";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    if (!BASS_Init(-1, 44100, 0, nullptr, nullptr)) {
        std::printf("no audio output\n");
        // On failure the -1 comes back and main prints it as a negative share.
        return -1;
    }
    // The vector keeps each tone's bytes in place while its stream plays from memory, until
    // BASS_Free.
    std::vector<std::vector<std::uint8_t>> sounds;
    for (int i = 0; i < 16; ++i) {
        // The tones run from 220 Hz to 670 Hz in steps of 30. Looping lets each one-second tone
        // play through the whole wait.
        sounds.push_back(ToneWav(1000, 220.0 + 30 * i));
        HSTREAM stream = BASS_StreamCreateFile(TRUE, sounds.back().data(), 0,
                                               static_cast<DWORD>(sounds.back().size()), BASS_SAMPLE_LOOP);
        BASS_ChannelPlay(stream, FALSE);
    }
    // Only the idle loop is measured; setting up the streams is left out.
    const double before = CpuSeconds();
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    const double used = CpuSeconds() - before;
    BASS_Free();
    return used;
}

}  // namespace

int main(int argc, char** argv)
{
    // Google Benchmark runs first; the side-by-side timing below is separate from its figures.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The two searches once more, timed side by side for the ratio.
    const Corpus& corpus = TheCorpus();
    Pelmora::CChatWordFilter filter;
    filter.SetWordList(corpus.wordFile);
    auto time = [](auto&& work) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 5; ++i)
            work();
        // Gives the mean of 5 runs, in seconds.
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 5;
    };
    g_filterSeconds = time([&] {
        std::string text = corpus.text, word;
        benchmark::DoNotOptimize(filter.Filter(text, word));
    });
    g_findSeconds = time([&] {
        std::size_t hits = 0;
        for (const std::string& word : corpus.words)
            for (std::size_t at = corpus.text.find(word); at != std::string::npos;
                 at = corpus.text.find(word, at + word.size()))
                ++hits;
        benchmark::DoNotOptimize(hits);
    });
    std::printf("word filter over %zu bytes with %zu words: %.1f ms; plain find of the same words: %.1f ms; "
                "ratio %.2f (target <= 2)\n",
                corpus.text.size(), corpus.words.size(), g_filterSeconds * 1000, g_findSeconds * 1000,
                g_filterSeconds / g_findSeconds);

    // Two seconds of wall time; the share is CPU seconds divided by this figure.
    const double wall = 2.0;
    const double cpu = MixSixteenStreams(wall);
    std::printf("16 streams mixed on the dummy driver: %.3f s of processor time in %.1f s of wall time = %.2f %% "
                "of one core (target < 5 %%)\n",
                cpu, wall, 100.0 * cpu / wall);
    return 0;
}
