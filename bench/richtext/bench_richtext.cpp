// Two figures of the rich text renderer, each beside what it is held against in the same run:
//
// 1. A 200 KB document with tables and 500 links measured and drawn 1024 pixels wide, beside
//    QTextDocument laying out and drawing the same text as HTML (target: at most twice its time).
// 2. Each hostile document of tests/richtext/hostile (the slowest inputs found by fuzzing and
//    the markup that froze the drawing before: very wide tables and rules, large images with
//    shadows) measured and drawn into a 1024 by 768 window, beside an ordinary document of the
//    same size, at a wrap width of 0 and of 1024, the two drawn in turn and timed by the
//    processor time of the drawing thread, so that a busy machine's waits count for neither
//    (target: at most 10 times the ordinary time).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextDocument>

#include "platform/win32/CodePage.h"
#include "richtext/HtmlTextDrawer.h"
#include "richtext/QtCanvas.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 2048;
constexpr int kWindowHeight = 768;

// Markup (UTF-8) that is also HTML, of about `bytes` bytes: paragraphs of Latin and Chinese
// text with bold, colours and links, and a table every few paragraphs.
std::string MakeDocument(std::size_t bytes, int* linkCount = nullptr)
{
    const char* words[] = {"lobby", "room", "table", "player", "score", "match", "bank", "\xE6\xB8\xB8\xE6\x88\x8F",
                           "\xE5\xA4\xA7\xE5\x8E\x85", "\xE6\x96\x97\xE5\x9C\xB0\xE4\xB8\xBB", "news", "award"};
    std::string doc;
    int links = 0;
    unsigned seed = 7;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int paragraph = 0; doc.size() < bytes; ++paragraph) {
        if (paragraph % 6 == 5) {
            doc += "<table border=1 cellspacing=2 cellpadding=3>";
            for (int r = 0; r < 4; ++r) {
                doc += "<tr>";
                for (int c = 0; c < 4; ++c)
                    doc += std::string("<td>") + words[next() % 12] + " " + std::to_string(next() % 1000) + "</td>";
                doc += "</tr>";
            }
            doc += "</table>";
            continue;
        }
        for (int w = 0; w < 120 && doc.size() < bytes; ++w) {
            const unsigned pick = next();
            const char* word = words[pick % 12];
            if (pick % 29 == 0 && links < 500) {
                doc += "<a href=http://example.com/" + std::to_string(links++) + ">" + word + "</a> ";
            } else if (pick % 13 == 0) {
                doc += std::string("<b>") + word + "</b> ";
            } else if (pick % 17 == 0) {
                doc += std::string("<font color=red>") + word + "</font> ";
            } else {
                doc += word;
                doc += ' ';
            }
        }
        doc += "<br>";
    }
    if (linkCount)
        *linkCount = links;
    return doc;
}

double Median(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

double ElapsedMs(const std::function<void()>& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double MedianMs(const std::function<void()>& run, int times)
{
    run();  // warm the caches
    std::vector<double> ms;
    for (int i = 0; i < times; ++i)
        ms.push_back(ElapsedMs(run));
    return Median(ms);
}

// The processor time this thread spends on `run`: what the drawing costs, without the time a
// busy machine keeps the thread waiting.
double ThreadMs(const std::function<void()>& run)
{
    auto now = [] {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
    };
    const double start = now();
    run();
    return now() - start;
}

// The median thread times of two runs taken in turn, so that both meet the same machine.
std::pair<double, double> MedianMsSideBySide(const std::function<void()>& first, const std::function<void()>& second,
                                             int times)
{
    first();
    second();
    std::vector<double> a;
    std::vector<double> b;
    for (int i = 0; i < times; ++i) {
        a.push_back(ThreadMs(first));
        b.push_back(ThreadMs(second));
    }
    return {Median(a), Median(b)};
}

// Pictures the hostile documents name: 1 a 64 by 64 picture with a transparent frame, 2 an
// image strip of four 16 by 16 frames, 3 a picture with per-pixel alpha.
class BenchResources : public richtext::IHtmlResources {
public:
    BenchResources()
    {
        using richtext::CBitmap;
        CBitmap picture(64, 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                picture.At(x, y) = x < 4 || y < 4 ? 0x00FF00FF : 0x00204080u + static_cast<unsigned>(x * 3 + y);
        CBitmap strip(64, 16);
        for (int x = 0; x < 64; ++x)
            for (int y = 0; y < 16; ++y)
                strip.At(x, y) = 0x00100000u * static_cast<unsigned>(x / 16) + static_cast<unsigned>(y);
        CBitmap alpha(32, 32);
        for (int i = 0; i < 32 * 32; ++i)
            alpha.Pixels()[i] = (static_cast<unsigned>(i % 256) << 24) | 0x00336699u;
        m_bitmaps = {std::make_shared<CBitmap>(picture), std::make_shared<CBitmap>(strip),
                     std::make_shared<CBitmap>(alpha)};
    }
    bool HasPack(std::string_view pack) const override { return pack.empty(); }
    std::shared_ptr<const richtext::CBitmap> LoadBitmap(std::string_view, int id) override
    {
        return id >= 1 && id <= 3 ? m_bitmaps[id - 1] : nullptr;
    }
    std::shared_ptr<const richtext::CIcon> LoadIcon(std::string_view, int id, richtext::Size size) override
    {
        if (id != 1)
            return nullptr;
        return richtext::CIcon::FromImage(m_bitmaps[0]->Stretched(size.cx, size.cy));
    }
    std::optional<std::string> LoadString(std::string_view, int id) override
    {
        return id == 1 ? std::optional<std::string>("a string <b>with</b> markup") : std::nullopt;
    }
    std::shared_ptr<const richtext::CBitmap> LoadBitmapFile(std::string_view) override { return nullptr; }
    std::shared_ptr<const richtext::CIcon> LoadIconFile(std::string_view, richtext::Size) override { return nullptr; }

private:
    std::vector<std::shared_ptr<const richtext::CBitmap>> m_bitmaps;
};

// Measures and draws GBK markup into a window of kWidth by kWindowHeight, as an owner does.
void Draw(const std::string& gbk, int wrap)
{
    static auto resources = std::make_shared<BenchResources>();
    richtext::CHtmlTextDrawer drawer;
    drawer.SetResources(resources);
    drawer.SetWrapWidth(wrap);
    richtext::CQtCanvas canvas({kWidth, kWindowHeight});
    const richtext::Size size = drawer.Measure(canvas, gbk.c_str());
    drawer.Draw(canvas, {0, 0, size.cx, size.cy});
}

void CompareWithQTextDocument()
{
    int links = 0;
    const std::string html = MakeDocument(200 * 1024, &links);
    std::fprintf(stderr, "document: %zu bytes, %d links\n", html.size(), links);
    const std::string gbk = win32::Utf8ToGbk(html);

    const double ours = MedianMs(
        [&] {
            richtext::CHtmlTextDrawer drawer;
            drawer.SetWrapWidth(kWidth);
            richtext::CQtCanvas canvas({kWidth, kHeight});
            const richtext::Size size = drawer.Measure(canvas, gbk.c_str());
            drawer.Draw(canvas, {0, 0, size.cx, size.cy});
        },
        5);

    const double theirs = MedianMs(
        [&] {
            QTextDocument document;
            QFont font;
            font.setFamilies({"Verdana", richtext::kFallbackFamily});
            font.setPixelSize(13);
            document.setDefaultFont(font);
            document.setHtml(QString::fromUtf8(html.c_str()));
            document.setTextWidth(kWidth);
            (void)document.size();
            QImage image(kWidth, kHeight, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            document.drawContents(&painter);
        },
        5);

    std::printf("rich text renderer: %.1f ms, QTextDocument: %.1f ms, ratio %.2f (target <= 2)\n", ours, theirs,
                ours / theirs);
}

void CompareHostileWithOrdinary(const std::string& folder)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    double worst = 0;
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        const std::string markup((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The hostile bytes go in as they are (they need not be text); the ordinary document
        // is text, converted as the program converts its markup.
        const std::string ordinary = win32::Utf8ToGbk(MakeDocument(markup.size()));
        for (int wrap : {0, kWidth}) {
            const auto [hostileMs, ordinaryMs] =
                MedianMsSideBySide([&] { Draw(markup, wrap); }, [&] { Draw(ordinary, wrap); }, 7);
            const double ratio = hostileMs / ordinaryMs;
            worst = std::max(worst, ratio);
            std::printf("%-28s %5zu bytes, wrap %4d: %8.2f ms, ordinary document %6.2f ms (thread time), ratio %.2f\n",
                        path.filename().c_str(), markup.size(), wrap, hostileMs, ordinaryMs, ratio);
        }
    }
    std::printf("hostile markup: worst ratio %.2f to an ordinary document of the same size (target <= 10)\n", worst);
}

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    // "--hostile [FOLDER]": the second figure only, for the documents of another folder.
    const bool hostileOnly = argc > 1 && std::string(argv[1]) == "--hostile";
    if (!hostileOnly)
        CompareWithQTextDocument();
    CompareHostileWithOrdinary(hostileOnly && argc > 2 ? argv[2] : TARNWICK_HOSTILE_MARKUP);
    return 0;
}
