/*
 * A read-only QTextEdit chat view that appends GBK text in COLORREF colours and pictures at the
 * end of its document, and saves or restores its content as UTF-8 HTML. Bitmaps are embedded as
 * PNG data URLs and file pictures are named by file URLs, so loadResource can rebuild both when
 * saved HTML is loaded again. Files with several frames get one QMovie each, kept in m_movies,
 * whose frames replace the document resource and repaint the viewport.
 */
#include "platform/kavrel/SkinRichEdit.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QMovie>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextImageFormat>

#include "platform/win32/AtomicFile.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/NativePath.h"

namespace {

// Red is in the low byte: 0x00FF8000 gives red 0x00, green 0x80, blue 0xFF.
QColor FromColorRef(std::uint32_t colour)
{
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

QString FromGbk(const char* text) { return QString::fromStdString(win32::GbkToUtf8(text)); }

// Bitmaps are kept inside the saved HTML as data URLs, so a loaded history shows them.
QUrl BitmapUrl(const QImage& image)
{
    // The PNG bytes become the URL itself, so equal bitmaps share one URL and one document
    // resource.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QUrl(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64()));
}

}  // namespace

CSkinRichEdit::CSkinRichEdit(QWidget* parent) : QTextEdit(parent)
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
}

CSkinRichEdit::~CSkinRichEdit() = default;  // the movies are children of this widget

void CSkinRichEdit::MoveToEnd()
{
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
}

bool CSkinRichEdit::InsertString(const char* text, std::uint32_t colour)
{
    if (text == nullptr)
        return false;
    // Each insert uses its own cursor on the document, so content always goes at the end and the
    // widget's caret and selection stay where they are.
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setForeground(FromColorRef(colour));
    cursor.insertText(FromGbk(text), format);
    // Scrolls to the bottom after each text so the newest line is visible; inserting a picture
    // does not scroll.
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    return true;
}

bool CSkinRichEdit::InsertImage(const QImage& bitmap)
{
    if (bitmap.isNull())
        return true;
    const QUrl url = BitmapUrl(bitmap);
    // The image is registered under its URL before insertion, so the document finds it without
    // calling loadResource.
    document()->addResource(QTextDocument::ImageResource, url, bitmap);
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    QTextImageFormat format;
    format.setName(url.toString());
    cursor.insertImage(format);
    return true;
}

bool CSkinRichEdit::InsertImage(const char* picturePath)
{
    if (picturePath == nullptr)
        return false;
    const QString file = QString::fromStdString(win32::ToNativePath(picturePath));
    QImageReader reader(file);
    // Only the first frame is read here; AnimateIfMoving decides whether the file has more.
    const QImage first = reader.read();
    if (first.isNull())
        return false;
    // A file URL keeps only the path in saved HTML; loading it back goes through the local-file
    // branch of loadResource.
    const QUrl url = QUrl::fromLocalFile(file);
    document()->addResource(QTextDocument::ImageResource, url, first);
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    QTextImageFormat format;
    format.setName(url.toString());
    cursor.insertImage(format);
    AnimateIfMoving(file, url);
    return true;
}

void CSkinRichEdit::AnimateIfMoving(const QString& file, const QUrl& url)
{
    // A file seen before is not examined again; a null entry records a still or unreadable
    // picture.
    if (m_movies.contains(file))
        return;
    auto* movie = new QMovie(file, QByteArray(), this);
    if (!movie->isValid() || movie->frameCount() == 1) {
        delete movie;
        m_movies.insert(file, nullptr);
        return;
    }
    m_movies.insert(file, movie);
    // Each new frame replaces the resource under url and repaints, so every image in the document
    // named by that URL shows the same frame.
    connect(movie, &QMovie::frameChanged, this, [this, movie, url] {
        document()->addResource(QTextDocument::ImageResource, url, movie->currentImage());
        viewport()->update();
    });
    movie->start();
}

bool CSkinRichEdit::CleanScreen()
{
    // m_movies is left as it is, so files examined before clearing keep their movies and are not
    // examined again.
    clear();
    return true;
}

bool CSkinRichEdit::SaveMessage(const char* path)
{
    if (path == nullptr)
        return false;
    const QByteArray html = toHtml().toUtf8();
    // Success only when WriteFileAtomically returns 0.
    return win32::WriteFileAtomically(win32::ToNativePath(path), std::string_view(html.constData(), html.size())) == 0;
}

bool CSkinRichEdit::LoadMessage(const char* path)
{
    if (path == nullptr)
        return false;
    std::string content;
    if (win32::ReadWholeFile(win32::ToNativePath(path), content) != 0)
        return false;
    // setHtml replaces the whole document; its images are fetched again through loadResource.
    setHtml(QString::fromUtf8(content.data(), static_cast<qsizetype>(content.size())));
    MoveToEnd();
    return true;
}

QVariant CSkinRichEdit::loadResource(int type, const QUrl& name)
{
    if (type == QTextDocument::ImageResource) {
        // The text after the first comma is decoded only when the header before it ends in
        // ";base64", as BitmapUrl writes it; any other data URL gives a null image.
        if (name.scheme() == QLatin1String("data")) {
            const QString text = name.toString();
            const qsizetype comma = text.indexOf(QLatin1Char(','));
            QImage image;
            if (comma > 0 && text.left(comma).endsWith(QLatin1String(";base64")))
                image.loadFromData(QByteArray::fromBase64(text.mid(comma + 1).toLatin1()));
            return image;
        }
        if (name.isLocalFile()) {
            const QString file = name.toLocalFile();
            QImage image(file);
            // Reading a file again also restarts its animation when the file has several frames.
            if (!image.isNull())
                AnimateIfMoving(file, name);
            return image;
        }
        return QVariant();  // nothing from elsewhere
    }
    return QTextEdit::loadResource(type, name);
}
