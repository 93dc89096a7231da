/*
 * Implements the emoticon preview. OnInitDialog loads each missing animation once, every frame
 * change repaints the dialog, and ShowExpression keeps only the chosen animation running. Painting
 * draws the current animation's frame at the image offset through an off-screen buffer. The dialog
 * owns the movies and deletes them when it is destroyed.
 */
#include "sharedsvc/GifViewDlg.h"

#include <QMovie>
#include <QPainter>

#include "platform/win32/Folders.h"

namespace {

constexpr int kImageX = 15;
constexpr int kImageY = 15;

}  // namespace

CGifViewDlg::CGifViewDlg(QWidget*) : QDialog(nullptr)
{
    setWindowTitle(QStringLiteral("表情"));
    // A fixed 54 by 54 window: the image offset on both sides plus 24.
    setFixedSize(2 * kImageX + 24, 2 * kImageY + 24);
}

CGifViewDlg::~CGifViewDlg()
{
    for (QMovie*& movie : m_pImage) {
        delete movie;
        movie = nullptr;
    }
}

bool CGifViewDlg::OnInitDialog()
{
    const QString folder = QString::fromStdString(win32::ProgramFolderPath()) + QStringLiteral("/Res/Chatemotion/");
    for (int i = 0; i < 70; ++i) {
        // Movies that are already loaded are kept, so a second OnInitDialog loads only the ones
        // that were missing.
        if (m_pImage[i] != nullptr)
            continue;
        auto* movie = new QMovie(folder + QString::number(i + 1) + QStringLiteral(".gif"));
        if (!movie->isValid()) {
            delete movie;
            continue;
        }
        // The connection's context is the dialog, so the repaint connection ends with it.
        QObject::connect(movie, &QMovie::frameChanged, this, [this] { update(); });
        m_pImage[i] = movie;
    }
    ShowExpression(0);
    show();
    return true;
}

void CGifViewDlg::ShowExpression(int position)
{
    if (position < 0 || position >= 70)
        return;
    for (int i = 0; i < 70; ++i)
        if (i != position && m_pImage[i] != nullptr && m_pImage[i]->state() == QMovie::Running)
            m_pImage[i]->setPaused(true);
    m_nCurrent = position;
    if (QMovie* movie = m_pImage[position]) {
        if (movie->state() == QMovie::Paused)
            movie->setPaused(false);
        else if (movie->state() == QMovie::NotRunning)
            movie->start();
    }
    update();
}

QMovie* CGifViewDlg::CurrentAnimation() const
{
    // The index is -1 until the first ShowExpression. The entry may still be null when its file
    // failed to load.
    return m_nCurrent >= 0 ? m_pImage[m_nCurrent] : nullptr;
}

void CGifViewDlg::OnPaint()
{
    // Drawn whole into a buffer first, then copied to the window.
    QImage buffer(size(), QImage::Format_RGB32);
    buffer.fill(Qt::white);
    {
        QPainter painter(&buffer);
        painter.setPen(QColor(0, 0, 0xFF));
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
        if (QMovie* movie = CurrentAnimation())
            painter.drawImage(QPoint(kImageX, kImageY), movie->currentImage());
    }
    QPainter(this).drawImage(0, 0, buffer);
}

void CGifViewDlg::paintEvent(QPaintEvent*) { OnPaint(); }
