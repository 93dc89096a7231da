/*
 * Loads a list of animations from a text resource and decodes each animation's frames on first use
 * with Qt's image reader. The frames are laid out as cells on a texture of their own and played on
 * windows by swapping each window's Image property. LoadList fills m_list, and Frames decodes and
 * caches frames by id in m_frames. Play and Stop add and remove windows in m_playing, and Update
 * advances each of them by the elapsed time. Reset empties all three.
 */
#include "platform/skarn/SkarnAnimation.h"

#include "platform/skarn/GuiCore.h"
#include "platform/skarn/GuiRenderer.h"
#include "platform/skarn/GuiResources.h"
#include "platform/skarn/GuiText.h"
#include "platform/skarn/Logger.h"
#include "platform/skarn/SkarnCore.h"


#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

namespace Skarn {

namespace {

constexpr const char* kPictureGroup = "Emoticons";
constexpr int kLongestFrameList = 256;
// The side of the largest texture the frames of one animation are put on.
constexpr int kLargestSide = 2048;

// The whole resource as bytes, read inside Guarded with a label naming the file; empty when there
// is no resource provider.
std::string ReadResource(const std::string& file, const char* group)
{
    CGuiResourceProvider* resources = Resources();
    std::string text;
    if (resources == nullptr)
        return text;
    Guarded(("reading " + file).c_str(), [&] { text = resources->ReadAll(ToGui(file), group); });
    return text;
}

}  // namespace

std::vector<std::pair<QImage, int>> DecodeAnimation(const std::string& bytes)
{
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    std::vector<std::pair<QImage, int>> pictures;
    // The size the header claims, checked before any decoding; when no valid size is claimed,
    // decoding goes ahead and each frame is checked on its own.
    const QSize claimed = reader.size();
    if (claimed.isValid() && (claimed.width() > kLargestSide || claimed.height() > kLargestSide))
        return pictures;  // refused before a frame of it is decoded
    // Stops at the first unreadable or oversized frame and keeps the frames before it, so a
    // 300-frame picture yields its first 256.
    while (pictures.size() < kLongestFrameList) {
        QImage picture = reader.read();
        if (picture.isNull() || picture.width() > kLargestSide || picture.height() > kLargestSide)
            break;
        const int delay = reader.nextImageDelay();
        // A missing or non-positive delay becomes 100 ms; every frame is converted to RGBA8888 so
        // its rows copy straight into the texture.
        pictures.emplace_back(picture.convertToFormat(QImage::Format_RGBA8888), delay > 0 ? delay : 100);
        if (!reader.canRead())
            break;
    }
    return pictures;
}

AnimationManager& AnimationManager::Instance()
{
    static AnimationManager instance;
    return instance;
}

// The list is emptied first, so a missing file leaves it empty; bad lines are logged and skipped,
// and true comes back whenever the file was found.
bool AnimationManager::LoadList(const std::string& file)
{
    m_list.clear();
    CGuiResourceProvider* resources = Resources();
    if (resources == nullptr || !resources->Exists(file, kResourceGroup)) {
        Logger::Instance().LogFormat("GUI: no animation list %s", file.c_str());
        return false;
    }
    std::istringstream lines(ReadResource(file, kResourceGroup));
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (const std::size_t hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;  // blank or comment
        std::istringstream fields(line);
        AnimationInfo info;
        std::string extra;
        // Exactly three fields with a positive id and page: "7 2 smile.gif" passes, but "7 2
        // smile.gif x" and "0 1 a.gif" do not.
        if (!(fields >> info.id >> info.page >> info.picture) || (fields >> extra) || info.id <= 0 || info.page <= 0) {
            Logger::Instance().LogFormat("GUI: %s:%d: not an animation", file.c_str(), number);
            continue;
        }
        // The first line with an id wins; later lines with that id are logged and dropped.
        if (Find(info.id) != nullptr) {
            Logger::Instance().LogFormat("GUI: %s:%d: animation %d again", file.c_str(), number, info.id);
            continue;
        }
        m_list.push_back(std::move(info));
    }
    return true;
}

const AnimationInfo* AnimationManager::Find(int id) const
{
    auto it = std::find_if(m_list.begin(), m_list.end(), [id](const AnimationInfo& a) { return a.id == id; });
    return it == m_list.end() ? nullptr : &*it;
}

// The highest page strictly below limit, or 1 when there is none: pages 1, 2 and 5 with limit 5
// give 2.
int AnimationManager::GetMaxPage(int limit) const
{
    int best = 1;
    for (const AnimationInfo& info : m_list)
        if (info.page < limit)
            best = std::max(best, info.page);
    return best;
}

std::vector<int> AnimationManager::GetIdsOnPage(int page) const
{
    std::vector<int> ids;
    for (const AnimationInfo& info : m_list)
        if (info.page == page)
            ids.push_back(info.id);
    return ids;
}

const std::vector<AnimationManager::Frame>& AnimationManager::Frames(int id)
{
    auto found = m_frames.find(id);
    if (found != m_frames.end())
        return found->second;
    // The entry is made before any check, so an unknown id, a missing renderer or a bad picture is
    // cached as an empty list and not tried again until Reset.
    std::vector<Frame>& frames = m_frames[id];
    const AnimationInfo* info = Find(id);
    if (info == nullptr || Renderer() == nullptr)
        return frames;
    std::vector<std::pair<QImage, int>> pictures = DecodeAnimation(ReadResource(info->picture, kPictureGroup));
    if (pictures.empty()) {
        Logger::Instance().LogFormat("GUI: animation %d: %s is no picture", id, info->picture.c_str());
        return frames;
    }
    // One cell a frame, in rows on a texture of its own (or of the atlas).
    const int width = pictures.front().first.width(), height = pictures.front().first.height();
    const int count = static_cast<int>(pictures.size());
    // As many frames a row as fit in kLargestSide: 10 frames 300 px wide give 2048/300 = 6 columns
    // and 2 rows, while 10 frames 64 px wide fit in one row of 10.
    const int columns = std::max(1, std::min(count, kLargestSide / std::max(1, width)));
    const int rows = (count + columns - 1) / columns;
    if (rows * height > kLargestSide) {
        Logger::Instance().LogFormat("GUI: animation %d: frames too large", id);
        return frames;
    }
    Texture* texture = RenderSys::Instance().GetRender()->createTexture(columns * width, rows * height, 0);
    const std::string setName = "Animation" + std::to_string(id);
    Imageset* set = texture ? ImagesetManager::Instance().CreateImageset(setName, texture, columns * width, rows * height)
                            : nullptr;
    if (set == nullptr)
        return frames;
    for (int i = 0; i < count; ++i) {
        QImage& picture = pictures[static_cast<std::size_t>(i)].first;
        // A later frame of another size is scaled to the first frame's size, so every cell has the
        // same size.
        if (picture.width() != width || picture.height() != height)
            picture = picture.scaled(width, height).convertToFormat(QImage::Format_RGBA8888);
        Image* cell = set->DefineNextCell(width, height, std::to_string(i));
        if (cell == nullptr)
            break;
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
        // Copied row by row because a QImage scan line may be padded past width * 4 bytes.
        for (int y = 0; y < height; ++y)
            std::memcpy(rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4,
                        picture.constScanLine(y), static_cast<std::size_t>(width) * 4);
        texture->WriteRgba(rgba.data(), width, height, cell->GetX(), cell->GetY());
        frames.push_back({cell, pictures[static_cast<std::size_t>(i)].second});
    }
    return frames;
}

// Only windows with an Image property can play. The first frame is shown at once, and a window
// that was already playing starts again from frame 0.
bool AnimationManager::Play(Window* window, int id)
{
    if (window == nullptr || !window->HasProperty("Image"))
        return false;
    const std::vector<Frame>& frames = Frames(id);
    if (frames.empty())
        return false;
    m_playing[window] = {id, 0, 0};
    window->SetProperty("Image", Image2String(frames.front().image));
    return true;
}

void AnimationManager::Stop(Window* window)
{
    m_playing.erase(window);
}

void AnimationManager::Update(float seconds)
{
    for (auto& [window, playing] : m_playing) {
        const std::vector<Frame>& frames = Frames(playing.id);
        if (frames.size() < 2)
            continue;
        float cycle = 0;
        for (const Frame& f : frames)
            cycle += static_cast<float>(f.milliseconds);
        // Time is kept in milliseconds and wrapped by the whole cycle, so a long gap skips whole
        // cycles. For example, frames of 100 and 50 ms with 400 ms elapsed leave 100 ms, and the
        // loop then moves from frame 0 to frame 1.
        playing.elapsed = std::fmod(playing.elapsed + seconds * 1000.0f, cycle);
        std::size_t frame = playing.frame;
        while (playing.elapsed >= static_cast<float>(frames[frame].milliseconds)) {
            playing.elapsed -= static_cast<float>(frames[frame].milliseconds);
            frame = (frame + 1) % frames.size();
        }
        if (frame != playing.frame) {
            playing.frame = frame;
            window->SetProperty("Image", Image2String(frames[frame].image));
        }
    }
}

void AnimationManager::Reset()
{
    m_playing.clear();
    m_frames.clear();
    m_list.clear();
}

}  // namespace Skarn
