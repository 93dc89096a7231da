// Measures and draws a 200 KB document with tables and 500 links into a 1024-pixel-wide image,
// beside QTextDocument laying out and drawing the same text as HTML in the same run. Prints
// the median time of each and their ratio (the target: the renderer takes at most twice
// QTextDocument's time).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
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

// About 200 KB of markup (UTF-8) that is also HTML: paragraphs of Latin and Chinese text with
// bold, colours and 500 links, and a table every few paragraphs.
std::string MakeDocument()
{
    const char* words[] = {"lobby", "room", "table", "player", "score", "match", "bank", "\xE6\xB8\xB8\xE6\x88\x8F",
                           "\xE5\xA4\xA7\xE5\x8E\x85", "\xE6\x96\x97\xE5\x9C\xB0\xE4\xB8\xBB", "news", "award"};
    std::string doc;
    int links = 0;
    unsigned seed = 7;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int paragraph = 0; doc.size() < 200 * 1024; ++paragraph) {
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
        for (int w = 0; w < 120; ++w) {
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
    std::fprintf(stderr, "document: %zu bytes, %d links\n", doc.size(), links);
    return doc;
}

double MedianMs(const std::function<void()>& run, int times)
{
    run();  // warm the caches of both
    std::vector<double> ms;
    for (int i = 0; i < times; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    const std::string html = MakeDocument();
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
    return 0;
}
