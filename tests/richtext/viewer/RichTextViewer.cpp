// richtext_viewer FILE [--width PIXELS] [--png OUT]
//
// Shows a rich text document (UTF-8 file) in a window: links show the hand and open in the
// browser (web addresses only), hovered links repaint, image strips animate. With --png the
// document is drawn once into OUT instead. Images: the file's folder holds the program
// resources (Bitmap/, Icon/, Strings.txt) and is the root of "file" names; the handles 1 to 3
// are pictures made here (a 4-frame strip, a masked picture, a picture with alpha).
#include <cstdio>
#include <fstream>
#include <iterator>

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include "platform/win32/CodePage.h"
#include "platform/win32/CrtRand.h"
#include "richtext/HtmlTextDrawer.h"
#include "richtext/QtCanvas.h"

using namespace richtext;

namespace {

void RegisterPictures(CHtmlTextDrawer& drawer)
{
    CBitmap strip(64, 16);
    const Pixel colours[] = {0x00E04040, 0x0040C040, 0x004060E0, 0x00E0C040};
    for (int f = 0; f < 4; ++f)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // Frame f is a disc centred at (8, 8) with radius 3 + 2f, so the radii are 3, 5, 7
                // and 9. Pixels outside the disc are 0x00FF00FF. The four 16-pixel frames sit side
                // by side across the 64-pixel strip.
                const bool inside = (x - 8) * (x - 8) + (y - 8) * (y - 8) <= (3 + 2 * f) * (3 + 2 * f);
                strip.At(f * 16 + x, y) = inside ? colours[f] : 0x00FF00FF;
            }
    drawer.RegisterImageHandle(1, std::make_shared<CBitmap>(strip));
    CBitmap masked(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            masked.At(x, y) = (x + y) % 32 < 16 ? 0x00FF00FF : static_cast<Pixel>(0x00203080 + x * 0x060000 + y * 0x000400);
    drawer.RegisterImageHandle(2, std::make_shared<CBitmap>(masked));
    CBitmap alpha(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const int d = (x - 16) * (x - 16) + (y - 16) * (y - 16);
            // The top byte is 255 - d inside radius 16 and the whole pixel is 0 outside it. The
            // centre gets 255; (31, 16), where d = 225, gets 30.
            alpha.At(x, y) = d < 256 ? (static_cast<Pixel>(255 - d) << 24) | 0x00FF8000 : 0;
        }
    drawer.RegisterImageHandle(3, std::make_shared<CBitmap>(alpha));
}

class CViewer : public QWidget {
public:
    CViewer(std::string markup, int width) : m_markup(std::move(markup))
    {
        m_drawer.SetWrapWidth(width);
        RegisterPictures(m_drawer);
        // The handler only notes that the drawer asked for a cursor. mouseMoveEvent clears the
        // flag before each move, so the hand shows only when that move asked for it.
        m_drawer.SetCursorHandler([this](const HCURSOR&) { m_overLink = true; });
        setMouseTracking(true);
        resize(width + 20, 600);
        setWindowTitle("Rich text");
        auto* timer = new QTimer(this);
        // Every 100 ms the animations step, and the window repaints only when StepAnimations
        // reports a change.
        connect(timer, &QTimer::timeout, this, [this] {
            if (m_drawer.StepAnimations())
                update();
        });
        timer->start(100);
    }
    CHtmlTextDrawer& Drawer() { return m_drawer; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Each paint builds a fresh canvas the size of the window and lays the document out again
        // from (10, 10).
        CQtCanvas canvas({width(), height()});
        m_drawer.DrawHtml(canvas, m_markup.c_str(), {10, 10});
        QPainter(this).drawImage(0, 0, canvas.Image());
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        const int before = m_drawer.HoveredLink();
        m_overLink = false;
        m_drawer.OnMouseMove({event->position().toPoint().x(), event->position().toPoint().y()});
        setCursor(m_overLink ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // The window repaints only when the hovered link changes, so plain moves cost no redraw.
        if (m_drawer.HoveredLink() != before)
            update();
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        m_drawer.OnClick({event->position().toPoint().x(), event->position().toPoint().y()});
    }

private:
    std::string m_markup;  // GBK
    CHtmlTextDrawer m_drawer;
    bool m_overLink = false;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [--width PIXELS] [--png OUT]\n", argv[0]);
        return 2;
    }
    std::string png;
    int width = 600;
    // Options are read in pairs after the file name. A final option without a value is ignored,
    // unknown names are skipped along with their value, and a non-numeric width gives 0 through
    // atoi.
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--png")
            png = argv[i + 1];
        else if (std::string(argv[i]) == "--width")
            width = std::atoi(argv[i + 1]);
    }
    std::ifstream in(argv[1], std::ios::binary);
    // The whole file is read as raw bytes before the conversion.
    const std::string utf8((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string markup = win32::Utf8ToGbk(utf8);
    std::string folder = argv[1];
    // The folder is everything before the last '/', or "." when there is none; "docs/a.html" gives
    // "docs".
    folder = folder.find('/') == std::string::npos ? "." : folder.substr(0, folder.rfind('/'));

    QApplication app(argc, argv);
    // The generator gets the fixed seed 1, so values drawn from it repeat from run to run.
    win32::CrtSrand(1);
    if (!png.empty()) {
        CHtmlTextDrawer drawer;
        drawer.SetResources(std::make_shared<CFolderResources>(folder, folder));
        RegisterPictures(drawer);
        drawer.SetWrapWidth(width);
        // The 1x1 canvas serves only for measuring. The output canvas is the measured size plus
        // 20, and drawing at (10, 10) leaves a 10-pixel margin on every side.
        CQtCanvas probe({1, 1});
        const Size size = drawer.Measure(probe, markup.c_str());
        CQtCanvas canvas({size.cx + 20, size.cy + 20});
        drawer.DrawHtml(canvas, markup.c_str(), {10, 10});
        // Exits 0 when the PNG was saved and 1 when saving failed; a usage error exits 2 above.
        return canvas.Image().save(QString::fromStdString(png)) ? 0 : 1;
    }
    CViewer viewer(markup, width);
    // Resources are set before show, so the first paint already sees them.
    viewer.Drawer().SetResources(std::make_shared<CFolderResources>(folder, folder));
    viewer.show();
    return app.exec();
}
