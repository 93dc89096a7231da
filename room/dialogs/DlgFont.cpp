/*
 * Lets the user pick the face, point size, text effects and colour for a private chat's input,
 * starting from the font and colour passed in. OnInitDialog fills the three combo boxes and four
 * check boxes from those values. It also connects each of them to ShowSample, which redraws the
 * sample from ChosenFont and ChosenColour. Those two read only the controls, and keep the initial
 * values where a control is missing or has no selection. OnOK reads the choice before the window
 * goes away and passes it to the onOk callback.
 */
#include "room/dialogs/DlgFont.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QLabel>

#include <array>

#include "platform/kavrel/KavrelText.h"

using Kavrel::ControlKind;

namespace {

const char* const kSampleText = "AaBbYyZz 字体示例";

const Kavrel::DlgTemplate kTemplate{
    210,
    136,
    "字体",
    Kavrel::kDlgCaption,
    {
        {CDlgFont::kFaceLabel, ControlKind::Static, 8, 9, 30, 10, "字体："},
        {CDlgFont::kFace, ControlKind::ComboBox, 40, 7, 162, 14},
        {CDlgFont::kSizeLabel, ControlKind::Static, 8, 28, 30, 10, "字号："},
        {CDlgFont::kSize, ControlKind::ComboBox, 40, 26, 50, 14},
        {CDlgFont::kColourLabel, ControlKind::Static, 100, 28, 30, 10, "颜色："},
        {CDlgFont::kColour, ControlKind::ComboBox, 130, 26, 72, 14},
        {CDlgFont::kBold, ControlKind::CheckBox, 8, 46, 46, 12, "粗体"},
        {CDlgFont::kItalic, ControlKind::CheckBox, 58, 46, 46, 12, "斜体"},
        {CDlgFont::kUnderline, ControlKind::CheckBox, 108, 46, 46, 12, "下划线"},
        {CDlgFont::kStrikeOut, ControlKind::CheckBox, 158, 46, 46, 12, "删除线"},
        {CDlgFont::kSample, ControlKind::Static, 8, 64, 194, 44, kSampleText},
        {IDOK, ControlKind::DefButton, 96, 115, 50, 15, "确  定"},
        {IDCANCEL, ControlKind::Button, 152, 115, 50, 15, "取  消"},
    },
};

// Sizes are in points; the size combo is filled in this order, so ChosenFont can index this array
// with the combo's current index.
constexpr std::array<int, 14> kSizes = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36};

// The sixteen colours a text may take (COLORREF, 0x00BBGGRR).
struct NamedColour {
    std::uint32_t colour;
    const char* name;
};
constexpr NamedColour kColours[] = {
    {0x000000, "黑色"},   {0x000080, "褐红色"}, {0x008000, "绿色"},   {0x008080, "橄榄色"},
    {0x800000, "深蓝色"}, {0x800080, "紫色"},   {0x808000, "深青色"}, {0x808080, "灰色"},
    {0xC0C0C0, "银色"},   {0x0000FF, "红色"},   {0x00FF00, "亮绿色"}, {0x00FFFF, "黄色"},
    {0xFF0000, "蓝色"},   {0xFF00FF, "紫红色"}, {0xFFFF00, "水绿色"}, {0xFFFFFF, "白色"},
};

}  // namespace

CDlgFont::CDlgFont(const QFont& initial, std::uint32_t colour, QWidget* parent)
    : CRoomDialog(kTemplate, "Font", parent), m_initial(initial), m_initialColour(colour)
{
}

bool CDlgFont::OnInitDialog()
{
    CRoomDialog::OnInitDialog();
    auto* face = Item<Kavrel::CSkinComboBox>(kFace);
    auto* size = Item<Kavrel::CSkinComboBox>(kSize);
    // Without the face or size combo the dialog keeps its defaults, and nothing is connected to
    // ShowSample.
    if (face == nullptr || size == nullptr)
        return true;
    // Faces that write Chinese first: the input is mostly Chinese.
    QStringList faces = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    for (const QString& family : QFontDatabase::families())
        if (!faces.contains(family))
            faces.push_back(family);
    const QString current = QFontInfo(m_initial).family();
    // Putting the current family at the front when neither list holds it means indexOf below
    // always finds it.
    if (!faces.contains(current))
        faces.push_front(current);
    face->addItems(faces);
    face->setCurrentIndex(static_cast<int>(faces.indexOf(current)));
    // pointSize is -1 for a font set in pixels; QFontInfo then gives the size that font resolves
    // to.
    const int points = m_initial.pointSize() > 0 ? m_initial.pointSize() : QFontInfo(m_initial).pointSize();
    int chosen = 0;
    for (std::size_t i = 0; i < kSizes.size(); ++i) {
        size->addItem(QString::number(kSizes[i]));
        // The chosen entry is the largest size not above the font's: 13 points picks 12 (index 4),
        // and anything below 8 keeps index 0.
        if (kSizes[i] <= points)
            chosen = static_cast<int>(i);
    }
    size->setCurrentIndex(chosen);
    if (auto* colours = Item<Kavrel::CSkinComboBox>(kColour)) {
        // A colour in use that is none of the sixteen is kept as the first entry.
        bool known = false;
        for (const NamedColour& c : kColours)
            known = known || c.colour == m_initialColour;
        // The extra entry is labelled with the value as six hex digits, so 0x123456 shows as
        // "#123456".
        if (!known)
            colours->addItem(QString("#%1").arg(m_initialColour, 6, 16, QChar('0')), QVariant::fromValue(m_initialColour));
        for (const NamedColour& c : kColours)
            colours->addItem(Kavrel::FromGbk(c.name), QVariant::fromValue(c.colour));
        // findData matches either one of the sixteen colours or the extra first entry, so the
        // colour in use is always selected.
        colours->setCurrentIndex(colours->findData(QVariant::fromValue(m_initialColour)));
        QObject::connect(colours, &QComboBox::currentIndexChanged, this, [this] { ShowSample(); });
    }
    SetCheck(kBold, m_initial.bold());
    SetCheck(kItalic, m_initial.italic());
    SetCheck(kUnderline, m_initial.underline());
    SetCheck(kStrikeOut, m_initial.strikeOut());
    QObject::connect(face, &QComboBox::currentIndexChanged, this, [this] { ShowSample(); });
    QObject::connect(size, &QComboBox::currentIndexChanged, this, [this] { ShowSample(); });
    for (const int id : {kBold, kItalic, kUnderline, kStrikeOut})
        if (auto* box = Item<QCheckBox>(id))
            QObject::connect(box, &QCheckBox::toggled, this, [this] { ShowSample(); });
    ShowSample();
    return true;
}

QFont CDlgFont::ChosenFont() const
{
    QFont font = m_initial;
    // Each control counts only when it exists and has a selection; otherwise the initial font's
    // value stays.
    if (const auto* face = Item<Kavrel::CSkinComboBox>(kFace); face != nullptr && face->currentIndex() >= 0)
        font.setFamily(face->currentText());
    // This stays valid only while the size combo holds exactly kSizes, in order.
    if (const auto* size = Item<Kavrel::CSkinComboBox>(kSize); size != nullptr && size->currentIndex() >= 0)
        font.setPointSize(kSizes[static_cast<std::size_t>(size->currentIndex())]);
    font.setBold(IsChecked(kBold));
    font.setItalic(IsChecked(kItalic));
    font.setUnderline(IsChecked(kUnderline));
    font.setStrikeOut(IsChecked(kStrikeOut));
    return font;
}

std::uint32_t CDlgFont::ChosenColour() const
{
    const auto* colours = Item<Kavrel::CSkinComboBox>(kColour);
    if (colours == nullptr || colours->currentIndex() < 0)
        return m_initialColour;
    // The item data holds the COLORREF stored when the combo was filled.
    return colours->currentData().value<std::uint32_t>();
}

void CDlgFont::ShowSample()
{
    if (auto* sample = Item<QLabel>(kSample)) {
        // The colour as the text's own (a style sheet would take the chosen font's place).
        sample->setFont(ChosenFont());
        sample->setTextFormat(Qt::RichText);
        // The sample text is HTML-escaped because the label shows rich text.
        sample->setText(QString("<span style=\"color:%1\">%2</span>")
                            .arg(Kavrel::ToQColor(ChosenColour()).name(), Kavrel::FromGbk(kSampleText).toHtmlEscaped()));
        sample->setAlignment(Qt::AlignCenter);
    }
}

void CDlgFont::OnOK()
{
    // Font and colour are read from the controls before EndDialog and DestroyWindow.
    const QFont font = ChosenFont();
    const std::uint32_t colour = ChosenColour();
    EndDialog(IDOK);
    DestroyWindow();
    if (onOk) {
        // The callback is copied to a local before the call, so it does not run from the dialog's
        // member.
        const auto chosen = onOk;
        chosen(font, colour);
    }
}
