// The GUI's animations: the chat's animated emoticons, each an id on a page of the
// emoticon picker, played in windows that show images.
//
// The list is the file "animations.txt" of the "UIResource" group, read at start: one
// animation a line, "id page picture", the picture an animated GIF of the "Emoticons"
// group ("5.gif"); '#' starts a comment. Pages below 100 are offered everywhere;
// the program leaves pages from 100 on out of lobby chat. A picture is decoded the first
// time its animation is played, into an imageset "Animation<id>" of one image a frame
// ("Animation5:0", "Animation5:1", ...).
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

class QImage;

namespace Skarn {

class Image;
class Window;

struct AnimationInfo {
    int id = 0;
    int page = 0;
    std::string picture;
};

// The frames of an animated picture (a GIF's bytes), each in RGBA with its delay in
// milliseconds: at most 256 frames, ending before a frame larger than an animation's
// texture may be; none when the bytes are no picture.
std::vector<std::pair<QImage, int>> DecodeAnimation(const std::string& bytes);

class AnimationManager {
public:
    static AnimationManager& Instance();

    // Reads the list from a file of the "UIResource" group; false (and a log line) when
    // it cannot be read. Bad lines are logged and skipped; a repeated id keeps its first.
    bool LoadList(const std::string& file);
    const std::vector<AnimationInfo>& List() const { return m_list; }
    const AnimationInfo* Find(int id) const;
    // The highest page below `limit` (1 when there is none).
    int GetMaxPage(int limit = 100) const;
    // The ids of a page, in the list's order.
    std::vector<int> GetIdsOnPage(int page) const;

    struct Frame {
        Image* image;
        int milliseconds;
    };
    // The frames of an animation, decoded on first use; empty when the picture cannot be.
    const std::vector<Frame>& Frames(int id);

    // Shows the animation in a window (its "Image" property), frame after frame; false
    // for an unknown animation or a window without images.
    bool Play(Window* window, int id);
    void Stop(Window* window);
    bool IsPlaying(const Window* window) const { return m_playing.count(const_cast<Window*>(window)) != 0; }
    // The GUI's time went on (once a frame).
    void Update(float seconds);
    // The GUI core stops.
    void Reset();

private:
    AnimationManager() = default;
    struct Playing {
        int id;
        std::size_t frame;
        float elapsed;
    };
    std::vector<AnimationInfo> m_list;
    std::map<int, std::vector<Frame>> m_frames;
    std::map<Window*, Playing> m_playing;
};

}  // namespace Skarn
