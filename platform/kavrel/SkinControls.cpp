/*
 * Skinned Qt widgets that keep a Win32-style control API over GBK program text: each text call
 * converts through FromGbk or ToGbk and then uses the Qt base class. The button paints one state
 * of a four-state picture (its own, else the skin's), then its text, then two marks. Focus events
 * set the keyboard mark, and ReturnButton decides the default look, so every button in a window
 * repaints whenever focus moves within it. The rich edit names each picture by a URL, so
 * loadResource can rebuild it after a load and AnimateIfMoving can replace it frame by frame. The
 * tab bar holds m_choosing around its own index changes so onSelChange hears only the user, and
 * the menu maps MF_ flags onto QActions found by command id or by place.
 */
#include "platform/kavrel/SkinControls.h"

#include "platform/kavrel/KavrelText.h"
#include "platform/kavrel/SkinAttribute.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/NativePath.h"
#include "platform/win32/PrivateFile.h"
#include "platform/win32/Process.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFocusEvent>
#include <QHeaderView>
#include <QImageReader>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyleOptionButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QUrl>

#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace Kavrel {

namespace {

// Draws one quarter of a four-state strip into `target`, its 4-pixel edges kept and its
// middle stretched.
void DrawStripState(QPainter& painter, const QImage& strip, int state, const QRect& target)
{
    // Each state is a quarter of the strip: a 120-pixel strip gives 30-pixel cells, and state 2
    // starts at x = 60. A strip narrower than 4 pixels draws nothing.
    const int cellWidth = strip.width() / 4;
    if (cellWidth <= 0)
        return;
    const QRect cell(cellWidth * state, 0, cellWidth, strip.height());
    // The edge is at most 4 and at most a third of either side, so the middle slice never
    // vanishes: a 9×20 cell gives an edge of 3.
    const int edge = std::min({4, cellWidth / 3, strip.height() / 3});
    // A target too small for two edges gets the whole cell stretched, not sliced.
    if (edge <= 0 || target.width() < 2 * edge || target.height() < 2 * edge) {
        painter.drawImage(target, strip, cell);
        return;
    }
    // Slice bounds as exclusive ends, since QRect::right() is left + width - 1. A cell at 60, 30
    // wide, with edge 4 gives 60, 64, 86 and 90.
    const int xs[] = {cell.left(), cell.left() + edge, cell.right() + 1 - edge, cell.right() + 1};
    const int ys[] = {0, edge, strip.height() - edge, strip.height()};
    const int xd[] = {target.left(), target.left() + edge, target.right() + 1 - edge, target.right() + 1};
    const int yd[] = {target.top(), target.top() + edge, target.bottom() + 1 - edge, target.bottom() + 1};
    // Nine slices: corners are copied at size, side slices stretch one way, and the middle
    // stretches both ways.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            painter.drawImage(QRect(QPoint(xd[col], yd[row]), QPoint(xd[col + 1] - 1, yd[row + 1] - 1)), strip,
                              QRect(QPoint(xs[col], ys[row]), QPoint(xs[col + 1] - 1, ys[row + 1] - 1)));
}

// The skin's button picture is loaded again only when the skin's path changes. An empty path gives
// a null image, so buttons fall back to the style's look.
QImage DefaultButtonStrip()
{
    // Function-local statics, shared by every button, hold the cache between paints.
    static QImage strip;
    static std::string loadedFrom;
    const std::string& path = SkinAttribute().m_strButtonImage;
    if (path != loadedFrom) {
        strip = path.empty() ? QImage() : QImage(QString::fromStdString(path));
        loadedFrom = path;
    }
    return strip;
}

// The number of bytes `text` takes in program text.
int GbkBytes(const QString& text) { return static_cast<int>(ToGbk(text).size()); }

}  // namespace

// ---- CSkinButton ----

CSkinButton::CSkinButton(QWidget* parent) : QPushButton(parent)
{
    // Hover makes Qt repaint on mouse enter and leave, so DrawState's hover state (1) shows.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // The default look follows the keyboard within the button's window.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // A focus move into, out of or within this button's window can change which button
        // ReturnButton picks, so each button there repaints. Moves in other windows are ignored.
        if ((old != nullptr && old->window() == window()) || (now != nullptr && now->window() == window()))
            update();
    });
}

void CSkinButton::focusInEvent(QFocusEvent* event)
{
    // Only Tab and Shift+Tab set the mark. Focus gained by a click, by the program or by window
    // activation clears it.
    m_marked = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QPushButton::focusInEvent(event);
}

void CSkinButton::focusOutEvent(QFocusEvent* event)
{
    m_marked = false;
    QPushButton::focusOutEvent(event);
}

void CSkinButton::mousePressEvent(QMouseEvent* event)
{
    // std::exchange clears the mark and yields its old value, so a repaint happens only when the
    // mark was showing.
    if (std::exchange(m_marked, false))
        update();
    QPushButton::mousePressEvent(event);
}

// The order matters: an editable text box blocks Return first, then a marked button wins, then a
// default button.
QPushButton* ReturnButton(QWidget* window)
{
    const QWidget* focus = window->focusWidget();
    // A read-only box does not take Return, so it does not block the default button.
    if (const auto* text = qobject_cast<const QTextEdit*>(focus); text != nullptr && !text->isReadOnly())
        return nullptr;
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(focus); plain != nullptr && !plain->isReadOnly())
        return nullptr;
    // Only a CSkinButton has a mark. A focused plain QPushButton falls through to the
    // default-button search.
    if (auto* marked = dynamic_cast<CSkinButton*>(window->focusWidget()); marked != nullptr && marked->Marked() &&
                                                                          marked->isEnabled())
        return marked;
    // The first default button in findChildren order wins, nested children included. Hidden and
    // disabled ones are skipped.
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (button->isDefault() && button->isVisible() && button->isEnabled())
            return button;
    }
    return nullptr;
}

bool CSkinButton::SetButtonImage(const char* gbkPath)
{
    // A null path becomes empty and loads nothing, so false is returned and the old strip stays.
    QImage strip(QString::fromStdString(win32::ToNativePath(gbkPath != nullptr ? gbkPath : "")));
    if (strip.isNull())
        return false;
    SetButtonImage(strip);
    return true;
}

void CSkinButton::SetButtonImage(const QImage& strip)
{
    // A null strip here makes paintEvent use the skin's picture again.
    m_strip = strip;
    update();
}

void CSkinButton::SetWindowText(const char* gbk) { setText(FromGbk(gbk != nullptr ? gbk : "")); }

std::string CSkinButton::GetWindowText() const { return ToGbk(text()); }

void CSkinButton::SetTextColor(COLORREF colour)
{
    // The set colour replaces the skin's button text colour, except on a disabled button.
    m_hasTextColor = true;
    m_textColor = colour;
    update();
}

// Disabled outranks pressed, and pressed outranks hover, because a pressed button is usually under
// the mouse too.
int CSkinButton::DrawState() const
{
    if (!isEnabled())
        return 3;
    if (isDown())
        return 2;
    if (underMouse())
        return 1;
    return 0;
}

void CSkinButton::paintEvent(QPaintEvent* event)
{
    const QImage strip = m_strip.isNull() ? DefaultButtonStrip() : m_strip;
    // With no picture at all, the style draws the button. A second painter, opened after the base
    // paint has finished, adds the marks over it.
    if (strip.isNull()) {
        QPushButton::paintEvent(event);
        QPainter painter(this);
        DrawMarks(painter);
        return;
    }
    QPainter painter(this);
    DrawStripState(painter, strip, DrawState(), rect());
    const CSkinAttribute& skin = SkinAttribute();
    // A disabled button always uses the skin's disabled colour, whatever colour was set.
    COLORREF colour = m_hasTextColor ? m_textColor : skin.m_crButtonText;
    if (!isEnabled())
        colour = skin.m_crDisabledText;
    painter.setPen(ToQColor(colour));
    painter.setFont(font());
    QRect textArea = rect();
    // Pressed text moves one pixel right and down.
    if (isDown())
        textArea.translate(1, 1);
    painter.drawText(textArea, Qt::AlignCenter | Qt::TextSingleLine, text());
    DrawMarks(painter);
}

void CSkinButton::DrawMarks(QPainter& painter) const
{
    const CSkinAttribute& skin = SkinAttribute();
    painter.setBrush(Qt::NoBrush);
    // Only a marked or default button can be the one Return presses: the others search
    // nothing.
    if ((m_marked || isDefault()) && ReturnButton(window()) == this) {
        // Two nested one-pixel frames at the very edge. The -1 keeps a one-pixel outline inside
        // the widget, since drawRect covers width + 1 pixels.
        painter.setPen(ToQColor(skin.m_crCaptionBack).darker(125));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
    }
    if (m_marked) {
        painter.setPen(ToQColor(skin.m_crHighlight));
        // The mark sits 3 pixels in, leaving a gap inside the doubled edge.
        painter.drawRect(rect().adjusted(3, 3, -4, -4));
    }
}

// ---- CSkinEdit ----

CSkinEdit::CSkinEdit(QWidget* parent, bool password) : QLineEdit(parent)
{
    if (password)
        setEchoMode(QLineEdit::Password);
    // A limit in bytes of program text: a double-byte character counts two.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        // textEdited fires only for user edits, not for setText, so SetWindowText is not trimmed,
        // and the setText below does not run this lambda again.
        if (m_limit <= 0 || GbkBytes(text) <= m_limit)
            return;
        QString cut = text;
        // Characters are dropped from the end until the text fits. With a limit of 5, "ab" plus
        // two double-byte characters (6 bytes) becomes "ab" plus one (4 bytes).
        while (!cut.isEmpty() && GbkBytes(cut) > m_limit)
            cut.chop(1);
        // The cursor is clamped to the shorter text, because setText moves it to the end.
        const int cursor = std::min(cursorPosition(), static_cast<int>(cut.size()));
        setText(cut);
        setCursorPosition(cursor);
        ReachedLimit();
    });
    // A key refused because the text is as long as it may be (not one the validator refused).
    connect(this, &QLineEdit::inputRejected, this, [this] {
        // inputRejected also fires for validator refusals. Only a full box, counted in bytes when
        // a byte limit is set and otherwise against maxLength, reports the limit.
        const bool full = m_limit > 0 ? GbkBytes(text()) >= m_limit : text().size() >= maxLength();
        if (full)
            ReachedLimit();
    });
}

void CSkinEdit::ReachedLimit()
{
    if (onLimit)
        onLimit();
}

void CSkinEdit::SetWindowText(const char* gbk) { setText(FromGbk(gbk != nullptr ? gbk : "")); }

std::string CSkinEdit::GetWindowText() const { return ToGbk(text()); }

void CSkinEdit::LimitText(int bytes)
{
    // A limit of 0 or less turns the byte check off and restores QLineEdit's default maximum of
    // 32767 characters.
    m_limit = bytes;
    // No character takes more than two bytes.
    setMaxLength(bytes > 0 ? bytes : 32767);
}

// ---- CSkinRichEdit ----

CSkinRichEdit::CSkinRichEdit(QWidget* parent) : QTextEdit(parent)
{
    // The box is a display, filled only through calls, and it keeps no undo history.
    setReadOnly(true);
    setUndoRedoEnabled(false);
}

bool CSkinRichEdit::InsertString(const char* gbk, COLORREF colour)
{
    // Null text fails. Empty text inserts nothing and still succeeds.
    if (gbk == nullptr)
        return false;
    // A separate cursor moved to End appends after everything, wherever the user's cursor or
    // selection is.
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setForeground(ToQColor(colour));
    cursor.insertText(FromGbk(gbk), format);
    ensureCursorVisible();
    return true;
}

bool CSkinRichEdit::InsertImage(const QImage& image)
{
    if (image.isNull())
        return false;
    // Kept inside the document (and a saved file) as a data URL.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QUrl name(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64()));
    document()->addResource(QTextDocument::ImageResource, name, image);
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    QTextImageFormat format;
    format.setName(name.toString());
    // The size is fixed at the picture's own pixels.
    format.setWidth(image.width());
    format.setHeight(image.height());
    cursor.insertImage(format);
    // Every successful insertion counts. Nothing in this file lowers the count.
    ++m_images;
    ensureCursorVisible();
    return true;
}

bool CSkinRichEdit::InsertImage(const char* gbkPath)
{
    const QString file = QString::fromStdString(win32::ToNativePath(gbkPath != nullptr ? gbkPath : ""));
    // QImageReader gives the first frame only. For an animated file, AnimateIfMoving supplies the
    // rest.
    const QImage first = QImageReader(file).read();
    if (first.isNull())
        return false;
    // The name is the file's URL, so a saved file refers to the picture on disk rather than
    // holding it. Every insertion of the same file shares one resource.
    const QUrl name = QUrl::fromLocalFile(file);
    document()->addResource(QTextDocument::ImageResource, name, first);
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    QTextImageFormat format;
    format.setName(name.toString());
    cursor.insertImage(format);
    ++m_images;
    AnimateIfMoving(file, name);
    ensureCursorVisible();
    return true;
}

void CSkinRichEdit::AnimateIfMoving(const QString& file, const QUrl& name)
{
    // Each file is probed once: a still file is stored as null, so later insertions skip it.
    if (m_movies.contains(file))
        return;
    auto* movie = new QMovie(file, QByteArray(), this);
    // An invalid file or a single-frame picture gets no movie.
    if (!movie->isValid() || movie->frameCount() == 1) {
        delete movie;
        m_movies.insert(file, nullptr);
        return;
    }
    m_movies.insert(file, movie);
    // Each new frame replaces the resource under the same name, so every place that shows this
    // file changes together. The viewport repaint makes it show.
    connect(movie, &QMovie::frameChanged, this, [this, movie, name] {
        document()->addResource(QTextDocument::ImageResource, name, movie->currentImage());
        viewport()->update();
    });
    movie->start();
}

QVariant CSkinRichEdit::loadResource(int type, const QUrl& name)
{
    // Only image resources are handled here.
    if (type != QTextDocument::ImageResource)
        return QTextEdit::loadResource(type, name);
    // For a data URL, the text after the first comma is base64-decoded only when the header ends
    // in ";base64". Otherwise a null image is returned.
    if (name.scheme() == QLatin1String("data")) {
        const QString text = name.toString();
        const qsizetype comma = text.indexOf(QLatin1Char(','));
        QImage image;
        if (comma > 0 && text.left(comma).endsWith(QLatin1String(";base64")))
            image.loadFromData(QByteArray::fromBase64(text.mid(comma + 1).toLatin1()));
        return image;
    }
    // A local file is read again from the disk and animated if it moves. Any other scheme yields
    // an empty QVariant, so nothing is fetched.
    if (name.isLocalFile()) {
        const QImage image(name.toLocalFile());
        if (!image.isNull())
            AnimateIfMoving(name.toLocalFile(), name);
        return image;
    }
    return QVariant();  // nothing from elsewhere
}

bool CSkinRichEdit::CleanScreen()
{
    // This always succeeds. m_images and m_movies are left as they were.
    clear();
    return true;
}

bool CSkinRichEdit::SaveMessage(const char* gbkPath)
{
    // A conversation is the user's alone: a file of mode 0600, never written through a link.
    const int fd = win32::OpenPrivateFile(win32::ToNativePath(gbkPath != nullptr ? gbkPath : ""), true);
    // QFile takes the descriptor and will close it only when open succeeds. On failure, the
    // descriptor is closed here.
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    const QByteArray html = toHtml().toUtf8();
    // Success needs every byte written and flushed. Destroying the QFile closes the descriptor.
    return file.write(html) == html.size() && file.flush();
}

bool CSkinRichEdit::LoadMessage(const char* gbkPath)
{
    QFile file(QString::fromStdString(win32::ToNativePath(gbkPath != nullptr ? gbkPath : "")));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The whole file is read as UTF-8 HTML. Its pictures come through loadResource.
    setHtml(QString::fromUtf8(file.readAll()));
    return true;
}

void CSkinRichEdit::SetBackgroundColor(COLORREF colour)
{
    // Base is the text area's background role.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, ToQColor(colour));
    setPalette(palette);
}

std::string CSkinRichEdit::GetWindowText() const { return ToGbk(toPlainText()); }

void CSkinRichEdit::SetWindowText(const char* gbk) { setPlainText(FromGbk(gbk != nullptr ? gbk : "")); }

// ---- CSkinListCtrl ----

CSkinListCtrl::CSkinListCtrl(QWidget* parent) : QTreeWidget(parent)
{
    // A flat list: no tree decoration, equal row heights, and one whole row selected at a time.
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // The list starts with no columns; InsertColumn adds them.
    setColumnCount(0);
    header()->setSectionsClickable(true);
    // Columns keep the widths set for them instead of stretching the last one.
    header()->setStretchLastSection(false);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (onColumnClick)
            onColumnClick(column);
    });
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        // The handler gets the row's index, not the item.
        if (onItemDoubleClick)
            onItemDoubleClick(indexOfTopLevelItem(item));
    });
}

int CSkinListCtrl::InsertColumn(int column, const char* gbkTitle, int width, int align)
{
    const int count = columnCount();
    // The position is clamped: with 3 columns, column 7 becomes 3 (appended), and -2 becomes 0.
    column = std::clamp(column, 0, count);
    // All header titles are rebuilt with the new one inserted.
    QStringList titles;
    for (int i = 0; i < count; ++i)
        titles << headerItem()->text(i);
    titles.insert(column, FromGbk(gbkTitle != nullptr ? gbkTitle : ""));
    setColumnCount(count + 1);
    setHeaderLabels(titles);
    // An align of 1 means right, 2 means centre, and any other value means left.
    const Qt::Alignment alignment = align == 1 ? Qt::AlignRight : align == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
    headerItem()->setTextAlignment(column, alignment | Qt::AlignVCenter);
    setColumnWidth(column, width);
    return column;
}

int CSkinListCtrl::InsertItem(int index, const char* gbkText)
{
    index = std::clamp(index, 0, topLevelItemCount());
    auto* item = new QTreeWidgetItem;
    item->setText(0, FromGbk(gbkText != nullptr ? gbkText : ""));
    // A new row copies each column's header alignment as it is now.
    for (int column = 0; column < columnCount(); ++column)
        item->setTextAlignment(column, Qt::Alignment(headerItem()->textAlignment(column)));
    insertTopLevelItem(index, item);
    return index;
}

bool CSkinListCtrl::SetItemText(int row, int column, const char* gbkText)
{
    QTreeWidgetItem* item = topLevelItem(row);
    // A missing row or an out-of-range column fails and changes nothing.
    if (item == nullptr || column < 0 || column >= columnCount())
        return false;
    item->setText(column, FromGbk(gbkText != nullptr ? gbkText : ""));
    return true;
}

std::string CSkinListCtrl::GetItemText(int row, int column) const
{
    const QTreeWidgetItem* item = topLevelItem(row);
    // A missing row gives an empty string.
    return item != nullptr ? ToGbk(item->text(column)) : std::string();
}

bool CSkinListCtrl::SetItemData(int row, std::uintptr_t data)
{
    QTreeWidgetItem* item = topLevelItem(row);
    if (item == nullptr)
        return false;
    // The word is kept in column 0's UserRole. GetItemData returns 0 both for an unset row and for
    // a missing one.
    item->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(data));
    return true;
}

std::uintptr_t CSkinListCtrl::GetItemData(int row) const
{
    const QTreeWidgetItem* item = topLevelItem(row);
    return item != nullptr ? static_cast<std::uintptr_t>(item->data(0, Qt::UserRole).toULongLong()) : 0;
}

bool CSkinListCtrl::DeleteItem(int row)
{
    // takeTopLevelItem returns null for a row out of range, and deleting null does nothing.
    QTreeWidgetItem* item = takeTopLevelItem(row);
    delete item;
    return item != nullptr;
}

int CSkinListCtrl::GetSelectionMark() const
{
    const QTreeWidgetItem* item = currentItem();
    // The current row counts only while it is also selected; otherwise -1 is returned.
    return item != nullptr && item->isSelected() ? indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item)) : -1;
}

void CSkinListCtrl::SetSelectionMark(int row)
{
    if (QTreeWidgetItem* item = topLevelItem(row)) {
        setCurrentItem(item);
        item->setSelected(true);
    }
}

void CSkinListCtrl::SortItems(const std::function<int(std::uintptr_t, std::uintptr_t, std::uintptr_t)>& compare,
                              std::uintptr_t param)
{
    if (!compare)
        return;
    // The selected row is kept by item pointer, so the same row is selected again after it moves.
    const int selected = GetSelectionMark();
    QTreeWidgetItem* keep = selected >= 0 ? topLevelItem(selected) : nullptr;
    std::vector<QTreeWidgetItem*> items;
    // Every row is taken out, sorted by its item data, and added back in order.
    while (topLevelItemCount() > 0)
        items.push_back(takeTopLevelItem(0));
    auto data = [](const QTreeWidgetItem* item) {
        return static_cast<std::uintptr_t>(item->data(0, Qt::UserRole).toULongLong());
    };
    // stable_sort keeps rows that compare equal in their earlier order. Only a negative result
    // puts a before b.
    std::stable_sort(items.begin(), items.end(), [&](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
        return compare(data(a), data(b), param) < 0;
    });
    for (QTreeWidgetItem* item : items)
        addTopLevelItem(item);
    if (keep != nullptr) {
        setCurrentItem(keep);
        keep->setSelected(true);
    }
}

void CSkinListCtrl::SetTextColor(COLORREF colour)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, ToQColor(colour));
    setPalette(palette);
}

void CSkinListCtrl::SetBkColor(COLORREF colour)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, ToQColor(colour));
    setPalette(palette);
}

// ---- CSkinComboBox ----

CSkinComboBox::CSkinComboBox(QWidget* parent) : QComboBox(parent) {}

int CSkinComboBox::AddString(const char* gbk)
{
    addItem(FromGbk(gbk != nullptr ? gbk : ""));
    return count() - 1;
}

std::string CSkinComboBox::GetLBText(int index) const
{
    return index >= 0 && index < count() ? ToGbk(itemText(index)) : std::string();
}

// ---- CSkinTabCtrl ----

CSkinTabCtrl::CSkinTabCtrl(QWidget* parent) : QTabBar(parent)
{
    setDrawBase(false);
    setExpanding(false);
    setUsesScrollButtons(false);
    connect(this, &QTabBar::currentChanged, this, [this](int) {
        // Changes made by this class's own calls are silenced through m_choosing.
        if (!m_choosing && onSelChange)
            onSelChange();
    });
}

int CSkinTabCtrl::InsertItem(int index, const char* gbkText)
{
    // The first tab becomes the current one: that is no choice of the user's.
    m_choosing = true;
    // Inserting into an empty bar makes that tab current and emits currentChanged, which the flag
    // hides.
    const int at = insertTab(std::clamp(index, 0, count()), FromGbk(gbkText != nullptr ? gbkText : ""));
    m_choosing = false;
    return at;
}

int CSkinTabCtrl::SetCurSel(int index)
{
    const int previous = currentIndex();
    // An out-of-range index changes nothing and returns the current index (-1 when there are no
    // tabs).
    if (index < 0 || index >= count())
        return previous;
    m_choosing = true;
    setCurrentIndex(index);
    m_choosing = false;
    return previous;
}

std::string CSkinTabCtrl::GetItemText(int index) const { return ToGbk(tabText(index)); }

void CSkinTabCtrl::SetItemSize(QSize size)
{
    m_itemSize = size;
    updateGeometry();
    // QTabBar lays its tabs out again when a tab changes; a size hint change alone is not one.
    m_choosing = true;
    // Setting each tab's own text again makes QTabBar lay the tabs out again. The flag hides any
    // index change this causes.
    for (int i = 0; i < count(); ++i)
        setTabText(i, tabText(i));
    m_choosing = false;
    update();
}

void CSkinTabCtrl::DeleteAllItems()
{
    m_choosing = true;
    // Each removal can move the current index and emit currentChanged, so the flag is held until
    // the bar is empty.
    while (count() > 0)
        removeTab(0);
    m_choosing = false;
}

QSize CSkinTabCtrl::tabSizeHint(int index) const
{
    // An empty m_itemSize keeps QTabBar's own size for each tab.
    return m_itemSize.isEmpty() ? QTabBar::tabSizeHint(index) : m_itemSize;
}

// ---- CSkinHyperLink ----

CSkinHyperLink::CSkinHyperLink(QWidget* parent) : QLabel(parent)
{
    // The object name and the "hover" property are what the skin's style sheet selects on.
    setObjectName(QStringLiteral("KavrelLink"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void CSkinHyperLink::SetWindowText(const char* gbk) { setText(FromGbk(gbk != nullptr ? gbk : "")); }

std::string CSkinHyperLink::GetWindowText() const { return ToGbk(text()); }

void CSkinHyperLink::SetHyperLinkUrl(const char* gbkUrl) { m_url = gbkUrl != nullptr ? gbkUrl : ""; }

void CSkinHyperLink::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // Only a left-button release inside the label counts, so dragging off before releasing cancels
    // the click.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    // onClick takes precedence. The URL opens only when no handler is set.
    if (onClick)
        onClick();
    else if (!m_url.empty())
        win32::OpenUrl(m_url.c_str());  // refuses anything but http and https
}

void CSkinHyperLink::enterEvent(QEnterEvent* event)
{
    QLabel::enterEvent(event);
    // Unpolishing and polishing again makes the style sheet re-evaluate its "hover" property
    // selector.
    setProperty("hover", true);
    style()->unpolish(this);
    style()->polish(this);
}

void CSkinHyperLink::leaveEvent(QEvent* event)
{
    QLabel::leaveEvent(event);
    setProperty("hover", false);
    style()->unpolish(this);
    style()->polish(this);
}

// ---- CSkinPicture ----

CSkinPicture::CSkinPicture(QWidget* parent) : QWidget(parent) {}

bool CSkinPicture::LoadImage(const char* gbkPath)
{
    // Loading drops the set image so the skin image shows. SetImage does the reverse, so only one
    // of the two sources is active.
    const bool ok = m_image.LoadImage(gbkPath);
    m_set = QImage();
    update();
    return ok;
}

void CSkinPicture::SetImage(const QImage& image)
{
    m_image.DestroyImage();
    m_set = image;
    update();
}

void CSkinPicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The set image is stretched over the whole control.
    if (!m_set.isNull())
        painter.drawImage(rect(), m_set);
    else
        m_image.DrawImage(painter, 0, 0, width(), height());
}

// ---- CSkinMenu ----

CSkinMenu::CSkinMenu() : QMenu(nullptr)
{
    EnsureStyleSheet();
}

bool CSkinMenu::AppendMenu(UINT flags, UINT id, const char* gbkText)
{
    // A separator takes no id or text and always succeeds.
    if ((flags & MF_SEPARATOR) != 0) {
        addSeparator();
        return true;
    }
    QAction* action = addAction(FromGbk(gbkText != nullptr ? gbkText : ""));
    // The command id kept here is what MenuItem searches and what TrackPopupMenu returns.
    action->setData(static_cast<uint>(id));
    // Only MF_GRAYED is read for the enabled state here.
    action->setEnabled((flags & MF_GRAYED) == 0);
    if ((flags & MF_CHECKED) != 0) {
        action->setCheckable(true);
        action->setChecked(true);
    }
    return true;
}

namespace {

QAction* MenuItem(const QMenu& menu, UINT item, UINT flags)
{
    const QList<QAction*> items = menu.actions();
    // By position, separators count as places. By id, separators are skipped and the first match
    // wins.
    if ((flags & CSkinMenu::MF_BYPOSITION) != 0)
        return item < static_cast<UINT>(items.size()) ? items[static_cast<qsizetype>(item)] : nullptr;
    for (QAction* action : items) {
        if (!action->isSeparator() && action->data().toUInt() == item)
            return action;
    }
    return nullptr;
}

}  // namespace

bool CSkinMenu::RemoveMenu(UINT item, UINT flags)
{
    QAction* action = MenuItem(*this, item, flags);
    if (action == nullptr)
        return false;
    removeAction(action);
    // The action is created by addAction with the menu as its parent, so it is removed and then
    // deleted.
    delete action;
    return true;
}

UINT CSkinMenu::EnableMenuItem(UINT item, UINT flags)
{
    QAction* action = MenuItem(*this, item, flags);
    if (action == nullptr)
        return kNoItem;
    // The earlier state is reported as MF_GRAYED for any disabled item.
    const UINT before = action->isEnabled() ? 0 : MF_GRAYED;
    action->setEnabled((flags & (MF_GRAYED | MF_DISABLED)) == 0);
    return before;
}

UINT CSkinMenu::CheckMenuItem(UINT item, UINT flags)
{
    QAction* action = MenuItem(*this, item, flags);
    if (action == nullptr)
        return kNoItem;
    const UINT before = action->isChecked() ? MF_CHECKED : 0;
    // The item is made checkable first, so both ticking and unticking an unchecked plain item
    // work.
    action->setCheckable(true);
    action->setChecked((flags & MF_CHECKED) != 0);
    return before;
}

UINT CSkinMenu::TrackPopupMenu(int x, int y, HWND owner, bool returnOnly)
{
    // exec blocks until a choice is made or the menu is dismissed. A dismissal, or an item with id
    // 0, gives 0 and posts nothing.
    QAction* chosen = exec(QPoint(x, y));
    const UINT id = chosen != nullptr ? chosen->data().toUInt() : 0;
    if (id != 0 && !returnOnly && owner != nullptr)
        ::PostMessage(owner, WM_COMMAND, id, 0);
    return id;
}

}  // namespace Kavrel
