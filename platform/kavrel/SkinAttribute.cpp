/*
 * Reads skin values from the skin folder's SkinAttribute.ini through the win32 profile reader and
 * fills the process-wide CSkinAttribute. It then builds the application's style sheet by replacing
 * @Name@ markers in Kavrel.qss with those values. LoadSkinAttribute resets every field first, so
 * an entry missing from the file never carries a value over from an earlier skin. It applies the
 * sheet at once, or sets a flag that EnsureStyleSheet checks later.
 */
#include "platform/kavrel/SkinAttribute.h"

#include "platform/kavrel/FontManager.h"
#include "platform/kavrel/KavrelText.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Profile.h"

#include <QApplication>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace Kavrel {

namespace {

// A load put the style sheet off: EnsureStyleSheet applies it.
bool g_styleSheetWaits = false;

std::string HexColor(COLORREF colour)
{
    char text[8];
    // Eight bytes hold '#', six hex digits and the NUL; RGB(0x2F, 0x6E, 0xBA) gives "#2f6eba".
    std::snprintf(text, sizeof text, "#%02x%02x%02x", GetRValue(colour), GetGValue(colour), GetBValue(colour));
    return text;
}

bool ParseColor(const std::string& text, COLORREF& colour)
{
    unsigned r = 0, g = 0, b = 0;
    char tail = 0;
    // A result of 3 means the trailing %c matched nothing, so extra characters are refused:
    // "12,34,56" parses, "12,34,56x" returns 4 and fails. Decimal parts above 255 are refused too.
    if (text.size() == 7 && text[0] == '#' && std::sscanf(text.c_str() + 1, "%2x%2x%2x%c", &r, &g, &b, &tail) == 3) {
        colour = RGB(static_cast<BYTE>(r), static_cast<BYTE>(g), static_cast<BYTE>(b));
        return true;
    }
    if (std::sscanf(text.c_str(), "%u,%u,%u%c", &r, &g, &b, &tail) == 3 && r < 256 && g < 256 && b < 256) {
        colour = RGB(static_cast<BYTE>(r), static_cast<BYTE>(g), static_cast<BYTE>(b));
        return true;
    }
    return false;
}

bool IsFile(const std::string& path)
{
    struct stat info {};
    // Only a regular file counts; a directory or a missing path is false.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

bool CSkinRecordFile::Open(const std::string& skinFolder)
{
    m_folder = skinFolder;
    const std::string native = skinFolder + "/SkinAttribute.ini";
    // An empty m_file marks a skin without a record file, and every getter then returns its
    // fallback without reading. The path is given in GBK for the profile reader.
    m_file = IsFile(native) ? win32::Utf8ToGbk(native) : std::string();
    return !m_file.empty();
}

std::string CSkinRecordFile::GetString(const char* section, const char* key, const char* fallback) const
{
    if (m_file.empty())
        return fallback != nullptr ? fallback : "";
    char value[1024] = {};
    win32::GetPrivateProfileStringA(section, key, fallback, value, sizeof value, m_file.c_str());
    return value;
}

int CSkinRecordFile::GetInt(const char* section, const char* key, int fallback) const
{
    if (m_file.empty())
        return fallback;
    return static_cast<int>(win32::GetPrivateProfileIntA(section, key, fallback, m_file.c_str()));
}

COLORREF CSkinRecordFile::GetColor(const char* section, const char* key, COLORREF fallback) const
{
    COLORREF colour = fallback;
    // An absent entry comes back empty, which fails to parse and so yields `fallback`.
    const std::string text = GetString(section, key, "");
    return ParseColor(text, colour) ? colour : fallback;
}

bool CSkinAttribute::LoadSkinAttribute(const CSkinRecordFile& record, bool applyNow)
{
    *this = CSkinAttribute{};
    m_strFolder = record.Folder();
    const struct {
        const char* key;
        COLORREF CSkinAttribute::*field;
    } colours[] = {
        {"Background", &CSkinAttribute::m_crBackground},       {"Text", &CSkinAttribute::m_crText},
        {"CaptionBack", &CSkinAttribute::m_crCaptionBack},     {"CaptionText", &CSkinAttribute::m_crCaptionText},
        {"Border", &CSkinAttribute::m_crBorder},               {"ControlBack", &CSkinAttribute::m_crControlBack},
        {"ControlText", &CSkinAttribute::m_crControlText},     {"ControlBorder", &CSkinAttribute::m_crControlBorder},
        {"Highlight", &CSkinAttribute::m_crHighlight},         {"HighlightText", &CSkinAttribute::m_crHighlightText},
        {"ButtonText", &CSkinAttribute::m_crButtonText},       {"DisabledText", &CSkinAttribute::m_crDisabledText},
        {"Link", &CSkinAttribute::m_crLink},                   {"LinkHover", &CSkinAttribute::m_crLinkHover},
    };
    for (const auto& colour : colours)
        this->*colour.field = record.GetColor("Colors", colour.key, this->*colour.field);
    m_strFontFace = record.GetString("Font", "Face", m_strFontFace.c_str());
    m_nFontSize = record.GetInt("Font", "Size", m_nFontSize);
    // A size outside 6..32 becomes 9; for example, 40 gives 9.
    if (m_nFontSize < 6 || m_nFontSize > 32)
        m_nFontSize = 9;
    auto picture = [&](const char* key) {
        const std::string name = win32::GbkToUtf8(record.GetString("Images", key, ""));
        // A plain file of the skin folder only.
        if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
            name == "." || name == "..")
            return std::string();
        const std::string path = m_strFolder + "/" + name;
        return IsFile(path) ? path : std::string();
    };
    m_strButtonImage = picture("Button");
    m_strCloseImage = picture("Close");
    if (applyNow)
        ApplyStyleSheet();
    else
        g_styleSheetWaits = true;
    // True only when the record file exists, whatever values were read.
    return !record.Folder().empty() && IsFile(record.Folder() + "/SkinAttribute.ini");
}

std::map<std::string, std::string> CSkinAttribute::Values() const
{
    return {
        {"Background", HexColor(m_crBackground)},       {"Text", HexColor(m_crText)},
        {"CaptionBack", HexColor(m_crCaptionBack)},     {"CaptionText", HexColor(m_crCaptionText)},
        {"Border", HexColor(m_crBorder)},               {"ControlBack", HexColor(m_crControlBack)},
        {"ControlText", HexColor(m_crControlText)},     {"ControlBorder", HexColor(m_crControlBorder)},
        {"Highlight", HexColor(m_crHighlight)},         {"HighlightText", HexColor(m_crHighlightText)},
        {"ButtonText", HexColor(m_crButtonText)},       {"DisabledText", HexColor(m_crDisabledText)},
        {"Link", HexColor(m_crLink)},                   {"LinkHover", HexColor(m_crLinkHover)},
        {"FontFace", CFontManager::Instance().FamilyFor(m_strFontFace).toStdString()},
        {"FontSize", std::to_string(m_nFontSize)},      {"Folder", m_strFolder},
    };
}

std::string CSkinAttribute::StyleSheet() const
{
    QFile file(QString::fromStdString(m_strFolder + "/Kavrel.qss"));
    if (m_strFolder.empty() || !file.open(QIODevice::ReadOnly))
        return {};
    std::string sheet = file.readAll().toStdString();
    const auto values = Values();
    std::string out;
    out.reserve(sheet.size());
    // '@' starts a marker only when another '@' follows and the name between them is known;
    // otherwise the '@' is copied and scanning goes on at the next character. Example: "@@Text@"
    // copies the first '@', then replaces "@Text@", giving "@#1e2a38" with the default text
    // colour.
    for (std::size_t i = 0; i < sheet.size();) {
        if (sheet[i] == '@') {
            const std::size_t end = sheet.find('@', i + 1);
            if (end != std::string::npos) {
                auto it = values.find(sheet.substr(i + 1, end - i - 1));
                if (it != values.end()) {
                    out += it->second;
                    i = end + 1;
                    continue;
                }
            }
        }
        out += sheet[i++];
    }
    return out;
}

CSkinAttribute& SkinAttribute()
{
    static CSkinAttribute attribute;
    return attribute;
}

bool ApplyStyleSheet()
{
    // The flag is cleared before the application check, so a call without a widget application
    // also drops a pending apply.
    g_styleSheetWaits = false;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app == nullptr)
        return false;
    const std::string sheet = SkinAttribute().StyleSheet();
    // The skin's font is set on the application even when the folder has no style sheet.
    app->setFont(CFontManager::Instance().GetFont(SkinAttribute().m_strFontFace.c_str(), SkinAttribute().m_nFontSize));
    app->setStyleSheet(QString::fromStdString(sheet));
    return !sheet.empty();
}

void EnsureStyleSheet()
{
    if (g_styleSheetWaits)
        ApplyStyleSheet();
}

}  // namespace Kavrel
