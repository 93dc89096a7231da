// The skinned rich edit: a read-only chat view that takes coloured text, pictures and
// animated pictures at its end, clears, and saves and loads its content.
//
// Texts and paths are GBK. Colours are COLORREF values (red in the low byte). The
// operations are virtual so that the components that write into a rich edit (the chat
// message proxy) reach the one behind the pointer they are given.
#pragma once

#include <QHash>
#include <QTextEdit>

#include <cstdint>

class QMovie;

class CSkinRichEdit : public QTextEdit {
public:
    explicit CSkinRichEdit(QWidget* parent = nullptr);
    ~CSkinRichEdit() override;

    // Appends the text in the colour; "\n" starts a new line. False for a null text.
    virtual bool InsertString(const char* text, std::uint32_t colour);
    // Appends a picture (a bitmap of the caller's); a null image appends nothing but is
    // accepted.
    virtual bool InsertImage(const QImage& bitmap);
    // Appends the picture of a file; an animated GIF keeps playing. False when the file
    // cannot be read as a picture.
    virtual bool InsertImage(const char* picturePath);
    // Empties the view.
    virtual bool CleanScreen();
    // Replaces the content by a file written by SaveMessage; false when it cannot be read.
    virtual bool LoadMessage(const char* path);
    // Writes the content (HTML, pictures included) to the file, replacing it whole.
    virtual bool SaveMessage(const char* path);

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    void AnimateIfMoving(const QString& file, const QUrl& url);
    void MoveToEnd();

    QHash<QString, QMovie*> m_movies;  // by picture file, one per file
};
