/*
 * Hands out QFont objects cached in m_fonts under a key of face, size, weight and a point-or-pixel
 * flag, so each combination is built once and later calls return the same object. Since std::map
 * nodes never move, a returned reference stays valid while the manager lives. FamilyFor maps a GBK
 * face to an installed family or to the shipped CJK family.
 */
#include "platform/kavrel/FontManager.h"

#include "platform/kavrel/KavrelText.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace Kavrel {

namespace {

// The CJK font the program ships with its packages (fonts-wqy-zenhei).
const char* const kCjkFamily = "WenQuanYi Zen Hei";

// Buckets a numeric weight: 700 and up is Bold, 600 to 699 DemiBold, 300 and below Light, anything
// else Normal (400 and 500 both give Normal).
int QtWeight(int weight)
{
    if (weight >= 700)
        return QFont::Bold;
    if (weight >= 600)
        return QFont::DemiBold;
    if (weight <= 300)
        return QFont::Light;
    return QFont::Normal;
}

}  // namespace

CFontManager& CFontManager::Instance()
{
    static CFontManager manager;
    return manager;
}

QString CFontManager::FamilyFor(const std::string& gbkFace) const
{
    const QString face = FromGbk(gbkFace);
    // Windows' Chinese faces are not here; a face that is installed is taken as it is.
    if (!face.isEmpty() && QGuiApplication::instance() != nullptr && QFontDatabase::hasFamily(face))
        return face;
    return QString::fromLatin1(kCjkFamily);
}

const QFont& CFontManager::GetFont(const char* gbkFace, int pointSize, int weight)
{
    const std::string face = gbkFace != nullptr ? gbkFace : "";
    // The last key field keeps a point font and a pixel font of the same number apart:
    // GetFont(face, 12) and GetPixelFont(face, 12) are two entries.
    auto [it, added] = m_fonts.try_emplace(Key{face, pointSize, weight, false});
    if (added) {
        it->second = QFont(FamilyFor(face));
        // The key keeps the requested size, so 0 and -3 are separate entries that both become 9
        // points.
        it->second.setPointSize(pointSize > 0 ? pointSize : 9);
        it->second.setWeight(static_cast<QFont::Weight>(QtWeight(weight)));
    }
    return it->second;
}

const QFont& CFontManager::GetPixelFont(const char* gbkFace, int pixelHeight, int weight)
{
    const std::string face = gbkFace != nullptr ? gbkFace : "";
    auto [it, added] = m_fonts.try_emplace(Key{face, pixelHeight, weight, true});
    if (added) {
        it->second = QFont(FamilyFor(face));
        it->second.setPixelSize(pixelHeight > 0 ? pixelHeight : 12);
        it->second.setWeight(static_cast<QFont::Weight>(QtWeight(weight)));
    }
    return it->second;
}

}  // namespace Kavrel
