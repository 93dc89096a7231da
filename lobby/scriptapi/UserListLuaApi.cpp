/*
 * Backs the room's user list, custom pictures, the GUI's global colours and the skins with script
 * functions. The list box stores room-user handles as item data. SortUserList turns each user into
 * a small key and reorders the items. GetUserInsertPos finds where a new user fits under the same
 * rule, and both share the direction that the last sort set. The colour and skin functions apply a
 * change at once. When saving, they also store it in the frame settings and write it to
 * GameClient.INI.
 */
#include "lobby/scriptapi/UserListLuaApi.h"

#include "foundation/FileHelpers.h"
#include "foundation/FrameSettings.h"
#include "foundation/SkinList.h"
#include "lobby/MainFrameLink.h"
#include "lobby/RoomUserHandles.h"
#include "lobby/SelfUserRecord.h"
#include "platform/skarn/GuiRenderer.h"
#include "platform/kavrel/CommonDialogs.h"
#include "platform/skarn/SkarnCore.h"
#include "platform/win32/Profile.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

using LuaPlus::LuaStack;
using LuaPlus::LuaState;

namespace {

// Direction of the last SortUserList call; GetUserInsertPos uses it when the script gives no third
// argument, and GetUserListReversed returns it.
bool g_reversed = false;

// --- the user list

Skarn::Window* UserListBox()
{
    Skarn::WindowSys* windows = Skarn::getWindowSys();
    if (windows == nullptr)
        return nullptr;
    // Tries the dotted window name first, then the slash form.
    Skarn::Window* list = windows->GetWindow("UserList.ListBox1");
    return list != nullptr ? list : windows->GetWindow("UserList/ListBox1");
}

// Columns 2 and 4 both order by lSecondAmount. Column 1 is the name and never reaches here. Any
// other column gives 0, so all users tie.
std::int64_t NumericKey(const RoomUserView& user, int column)
{
    switch (column) {
    case 0: return user.cbMemberOrder;
    case 2:
    case 4: return user.lSecondAmount;
    case 3: return user.wTableID;
    case 5: return user.dwGameCounters[0];
    case 6: return user.dwGameCounters[1];
    default: return 0;
    }
}

// What the order of a column reads of one user. The name points into the user's record.
struct UserListKey {
    bool self = false;
    std::int64_t number = 0;
    std::string_view name;
};

UserListKey KeyOf(const RoomUserView& user, int column, std::uint32_t selfUserId)
{
    UserListKey key;
    // A self id of 0 marks no one, so no user is pinned to the top when no one is signed in.
    key.self = selfUserId != 0 && user.dwUserID == selfUserId;
    if (column == 1)
        key.name = user.strNickName;
    else
        key.number = NumericKey(user, column);
    return key;
}

// The signed-in user first; then names ascending (reversed: descending), numbers highest
// first (reversed: lowest first).
bool KeyComesBefore(const UserListKey& a, const UserListKey& b, int column, bool reversed)
{
    // The signed-in user wins against every other user, whatever the column or direction.
    if (a.self != b.self)
        return a.self;
    if (column == 1) {
        const int order = a.name.compare(b.name);
        return reversed ? order > 0 : order < 0;
    }
    // Example: numbers 5 and 9 give 9 then 5; reversed, they give 5 then 9.
    return reversed ? a.number < b.number : a.number > b.number;
}

// Where a new user goes: the index of the first item that should come after it, or -1.
// Numeric columns follow the list's rule for ties (highest first: before its equals;
// reversed: after them); names go after their equals when ascending and before them when
// descending, in the same direction "SortUserList" orders them.
int InsertPosition(Skarn::Window& list, const RoomUserView& user, int column, bool reversed)
{
    const std::uint32_t self = GetSelfUserRecord().dwUserID;
    // The signed-in user always goes to index 0.
    if (self != 0 && user.dwUserID == self)
        return 0;
    const int count = list.GetItemCount();
    for (int index = 0; index < count; ++index) {
        const RoomUserView* item = GetRoomUserHandles().PeekUser(list.GetItemData(index));
        // The new user goes before the first item whose handle no longer finds a user.
        if (!item)
            return index;  // users who left go last
        // The signed-in user's row is skipped, so it never decides the place of another user.
        if (self != 0 && item->dwUserID == self)
            continue;
        bool after;
        if (column == 1) {
            const int order = item->strNickName.compare(user.strNickName);
            // Ascending: the new user goes before the first greater name, so equal names stay
            // ahead of it. Descending: it goes before the first name that is not greater, so it
            // lands ahead of its equals.
            after = reversed ? order <= 0 : order > 0;
        } else {
            const std::int64_t key = NumericKey(*item, column);
            const std::int64_t newKey = NumericKey(user, column);
            // Example, not reversed: with items 9, 5, 5, 3 and a new user with 5, the first key <=
            // 5 is at index 1, so the new user goes before its equals.
            after = reversed ? key > newKey : key <= newKey;
        }
        if (after)
            return index;
    }
    // -1 means the new user goes at the end.
    return -1;
}

int SortUserList(LuaState* state)
{
    LuaStack args(state);
    // The direction is stored before the column and the list are checked, so even a call that
    // sorts nothing changes the direction that later insertions use.
    const int column = args[1].GetInteger();
    g_reversed = args[2].GetBoolean();
    Skarn::Window* list = UserListBox();
    if (!IsUserListColumn(column) || list == nullptr)
        return 0;
    // Each item's user is read once into a small key (no record is copied), the keys are
    // put in order, and the list takes that order; items of users who left go last, in
    // the order they had.
    struct Listed {
        UserListKey key;
        std::size_t item;
    };
    // Kept between calls: a list of thousands of users sorts without asking for memory.
    static std::vector<std::int64_t> handles;
    static std::vector<Listed> listed;
    static std::vector<std::size_t> gone;
    static std::vector<std::size_t> order;
    // Fills handles in list order, so a handle's index is its item's current position.
    list->GetAllItemData(handles);
    listed.clear();
    gone.clear();
    const CRoomUserHandles& users = GetRoomUserHandles();
    const std::uint32_t self = GetSelfUserRecord().dwUserID;
    for (std::size_t item = 0; item < handles.size(); ++item) {
        if (const RoomUserView* user = users.PeekUser(handles[item]))
            listed.push_back({KeyOf(*user, column, self), item});
        else
            gone.push_back(item);
    }
    const bool reversed = g_reversed;
    // A stable sort keeps the current order among equal keys, so sorting again by the same column
    // leaves ties in place.
    std::stable_sort(listed.begin(), listed.end(), [column, reversed](const Listed& a, const Listed& b) {
        return KeyComesBefore(a.key, b.key, column, reversed);
    });
    order.clear();
    for (const Listed& entry : listed)
        order.push_back(entry.item);
    // Items of users who left follow the sorted ones, in the order they had.
    order.insert(order.end(), gone.begin(), gone.end());
    listed.clear();  // the names point into the rooms' records
    // order holds the old item positions in their new sequence.
    list->ReorderItems(order);
    return 0;
}

int GetUserInsertPos(LuaState* state)
{
    LuaStack args(state);
    const RoomUserView* user = GetRoomUserHandles().PeekUser(args[1].GetInteger());
    const int column = args[2].GetInteger();
    // Without a boolean third argument, the direction of the last sort applies.
    const bool reversed = args[3].IsBoolean() ? args[3].GetBoolean() : g_reversed;
    Skarn::Window* list = UserListBox();
    if (user == nullptr || list == nullptr || !IsUserListColumn(column))
        return 0;
    state->PushInteger(InsertPosition(*list, *user, column, reversed));
    return 1;
}

int GetUserListInfo(LuaState* state)
{
    // Pushed straight from the room's record: the texts are copied once, into Lua.
    const RoomUserView* user = GetRoomUserHandles().PeekUser(LuaStack(state)[1].GetInteger());
    if (user == nullptr)
        return 0;
    char gold[24];
    // Gold goes to the script as decimal text. The length comes from the end pointer that to_chars
    // returns, because the buffer is not terminated.
    const std::to_chars_result written = std::to_chars(gold, gold + sizeof gold, user->lGold);
    state->PushString(user->strNickName.c_str(), user->strNickName.size());
    state->PushNumber(user->dwGameID);
    state->PushString(gold, static_cast<std::size_t>(written.ptr - gold));
    state->PushInteger(user->wFaceID);
    state->PushString(user->strSecondName.c_str(), user->strSecondName.size());
    state->PushInteger(user->cbMemberOrder);
    // The GM flag is true for any GM level above zero.
    state->PushBoolean(user->cbGmLevel > 0);
    return 7;
}

// --- pictures

struct Picture {
    std::vector<char> bytes;
    int width = 0;
    int height = 0;
};

// A picture file (program text path) that exists and decodes.
std::optional<Picture> ReadPicture(const char* path)
{
    // The raw file bytes are kept for loading the image; the decoded pixels only supply the width
    // and height.
    Picture picture;
    std::vector<std::uint8_t> rgba;
    // A file that reads as zero bytes, or that does not decode, gives nothing.
    if (ReadWholeFile(path, picture.bytes) == 0 ||
        !Skarn::DecodePicture(picture.bytes.data(), picture.bytes.size(), rgba, picture.width, picture.height))
        return std::nullopt;
    return picture;
}

bool LoadPicture(Skarn::Image* image, const Picture& picture)
{
    return image != nullptr && image->loadfromfile_inmemory(picture.bytes.data(), picture.bytes.size());
}

// "imageset:image" split at its first colon; false without one.
bool SplitImageName(const std::string& name, std::string& imageset, std::string& image)
{
    const std::size_t colon = name.find(':');
    // A colon at the start or the end fails: "set:" and ":logo" give false, while "set:a:b" gives
    // imageset "set" and image "a:b".
    if (colon == std::string::npos || colon == 0 || colon + 1 == name.size())
        return false;
    imageset = name.substr(0, colon);
    image = name.substr(colon + 1);
    return true;
}

int SetLogoFile(LuaState* state)
{
    LuaStack args(state);
    // The logo is defined in imageset "Frame2Image" at the given x and y, sized by the picture.
    // Without that imageset, the file is never read.
    Skarn::Imageset* imageset = Skarn::ImagesetManager::Instance().GetImageset("Frame2Image");
    const std::optional<Picture> picture = imageset != nullptr ? ReadPicture(args[1].GetString()) : std::nullopt;
    if (picture)
        LoadPicture(imageset->DefineImage("logo", args[2].GetInteger(), args[3].GetInteger(), picture->width,
                                          picture->height),
                    *picture);
    return 0;
}

int ReplaceImagefile(LuaState* state)
{
    LuaStack args(state);
    // Only an image that already exists is refilled; an unknown name does nothing.
    Skarn::Image* image = Skarn::String2Image(args[1].GetString());
    const std::optional<Picture> picture = image != nullptr ? ReadPicture(args[2].GetString()) : std::nullopt;
    if (picture)
        LoadPicture(image, *picture);
    return 0;
}

int DefineImage(LuaState* state)
{
    LuaStack args(state);
    const std::optional<Picture> picture = ReadPicture(args[2].GetString());
    if (!picture)
        return 0;
    // An existing image is refilled. Otherwise, the name is split and a new image is defined in an
    // existing imageset at the given x and y.
    if (Skarn::Image* image = Skarn::String2Image(args[1].GetString())) {
        LoadPicture(image, *picture);
        return 0;
    }
    std::string imagesetName, imageName;
    if (!SplitImageName(args[1].GetString(), imagesetName, imageName))
        return 0;
    if (Skarn::Imageset* imageset = Skarn::ImagesetManager::Instance().GetImageset(imagesetName))
        LoadPicture(imageset->DefineImage(imageName, args[3].GetInteger(), args[4].GetInteger(), picture->width,
                                          picture->height),
                    *picture);
    return 0;
}

int GetTableImageName(LuaState* state)
{
    const int n = LuaStack(state)[1].GetInteger();
    const std::string normalFile = "TableImage/Normal_" + std::to_string(n) + ".png";
    const std::string playingFile = "TableImage/Playing_" + std::to_string(n) + ".png";
    // Without the normal picture nothing is pushed, even when the playing picture exists.
    if (!FileExists(normalFile))
        return 0;
    // One 1024 by 1024 texture holds both pictures: the normal one at the top left and the playing
    // one at the bottom left.
    constexpr int kTextureSize = 1024;
    Skarn::ImagesetManager& imagesets = Skarn::ImagesetManager::Instance();
    Skarn::Imageset* imageset = imagesets.GetImageset("GameTableImage");
    if (imageset == nullptr)
        imageset = imagesets.CreateImageset(
            "GameTableImage", Skarn::RenderSys::Instance().GetRender()->createTexture(kTextureSize, kTextureSize, 0),
            kTextureSize, kTextureSize);
    if (imageset == nullptr)
        return 0;
    // Cleared on every call, so "normal" and "playing" can be defined again for the new table
    // number.
    imageset->ClearImages();
    int pushed = 0;
    if (const std::optional<Picture> normal = ReadPicture(normalFile.c_str())) {
        Skarn::Image* image = imageset->DefineImage("normal", 0, 0, normal->width, normal->height);
        if (LoadPicture(image, *normal)) {
            state->PushString(Skarn::Image2String(image).c_str());
            ++pushed;
        }
    }
    if (const std::optional<Picture> playing = ReadPicture(playingFile.c_str())) {
        Skarn::Image* image =
            imageset->DefineImage("playing", 0, kTextureSize - 1 - playing->height, playing->width, playing->height);
        if (LoadPicture(image, *playing)) {
            state->PushString(Skarn::Image2String(image).c_str());
            ++pushed;
        }
    }
    // Returns 0, 1 or 2 names. When only the playing picture loads, its name is the first result.
    return pushed;
}

// --- colours

// The global colours of the GUI: alpha in the top byte over the low 24 bits of the
// diffuse colour, and the ambient colour.
void ApplyColours(std::uint32_t diffuse, std::uint32_t ambient, std::uint32_t alpha)
{
    if (Skarn::WindowSys* windows = Skarn::getWindowSys())
        windows->setGlobalColor((alpha & 0xFFu) << 24 | (diffuse & 0x00FFFFFFu), ambient);
}

void ApplyColours(const LuaStack& args)
{
    ApplyColours(static_cast<std::uint32_t>(args[1].GetInteger()), static_cast<std::uint32_t>(args[2].GetInteger()),
                 static_cast<std::uint32_t>(args[3].GetInteger()));
}

int setGlobalColor(LuaState* state)
{
    ApplyColours(LuaStack(state));
    return 0;
}

// Applies the colours, then stores the same packed diffuse value and writes all three values as
// decimal text to section GameFrame. An alpha of 0x80 or more makes the stored diffuse negative,
// so the file holds a negative number.
int saveGlobalColor(LuaState* state)
{
    LuaStack args(state);
    ApplyColours(args);
    CFrameSettings& settings = GetFrameSettings();
    const std::uint32_t alpha = static_cast<std::uint32_t>(args[3].GetInteger()) & 0xFFu;
    settings.m_nDiffuseColor =
        static_cast<std::int32_t>(alpha << 24 | (static_cast<std::uint32_t>(args[1].GetInteger()) & 0x00FFFFFFu));
    settings.m_nAmbientColor = args[2].GetInteger();
    settings.m_nDiffuseAlpha = static_cast<int>(alpha);
    const std::string ini = ClientIniPath();
    win32::WritePrivateProfileStringA("GameFrame", "DiffuseColor", std::to_string(settings.m_nDiffuseColor).c_str(),
                                      ini.c_str());
    win32::WritePrivateProfileStringA("GameFrame", "AmbientColor", std::to_string(settings.m_nAmbientColor).c_str(),
                                      ini.c_str());
    win32::WritePrivateProfileStringA("GameFrame", "DiffuseAlpha", std::to_string(settings.m_nDiffuseAlpha).c_str(),
                                      ini.c_str());
    return 0;
}

int getColorSetting(LuaState* state)
{
    const CFrameSettings& settings = GetFrameSettings();
    // The diffuse value comes back without its alpha byte; the alpha is the third result on its
    // own.
    state->PushNumber(static_cast<std::uint32_t>(settings.m_nDiffuseColor) & 0x00FFFFFFu);
    state->PushNumber(settings.m_nAmbientColor);
    state->PushNumber(settings.m_nDiffuseAlpha);
    return 3;
}

int RestoreColorSetting(LuaState* /*state*/)
{
    const CFrameSettings& settings = GetFrameSettings();
    ApplyColours(static_cast<std::uint32_t>(settings.m_nDiffuseColor), settings.AmbientRgb(),
                 static_cast<std::uint32_t>(settings.m_nDiffuseAlpha));
    return 0;
}

int ChoooseColor(LuaState* state)
{
    IMainFrameLink* frame = GetMainFrameLink();
    const std::optional<COLORREF> colour = Kavrel::ChooseColor(
        frame != nullptr ? frame->GetMainWindow() : nullptr, static_cast<COLORREF>(LuaStack(state)[1].GetInteger()));
    // A cancelled dialog gives the script no result.
    if (!colour)
        return 0;
    state->PushNumber(*colour);
    return 1;
}

// --- skins

bool LoadSkin(int id)
{
    IMainFrameLink* frame = GetMainFrameLink();
    // False without a frame, or when the skin list does not load the id.
    return frame != nullptr && frame->GetSkinList().LoadSkinImages(id);
}

int SelectSkin(LuaState* state)
{
    LoadSkin(LuaStack(state)[1].GetInteger());
    return 0;
}

int SaveSkin(LuaState* state)
{
    const int id = LuaStack(state)[1].GetInteger();
    // With a frame, the id is stored and written before the skin loads, so the saved id is kept
    // even when loading it fails.
    if (GetMainFrameLink() == nullptr)
        return 0;
    GetFrameSettings().m_nSkinID = id;
    win32::WritePrivateProfileStringA("GameFrame", "SkinID", std::to_string(id).c_str(), ClientIniPath().c_str());
    LoadSkin(id);
    return 0;
}

// The skin saved shows again in place of one previewed; the look's own when none is saved
// (or the saved one has left the list).
int RestoreSkin(LuaState* /*state*/)
{
    IMainFrameLink* frame = GetMainFrameLink();
    if (frame != nullptr && !frame->GetSkinList().LoadSkinImages(GetFrameSettings().m_nSkinID))
        frame->GetSkinList().ShowOwnLook();
    return 0;
}

int GetSkinInfo(LuaState* state)
{
    IMainFrameLink* frame = GetMainFrameLink();
    // An unknown id, or no frame, gives the script no result.
    const CSkinRecord* skin = frame != nullptr ? frame->GetSkinList().FindSkin(LuaStack(state)[1].GetInteger()) : nullptr;
    if (skin == nullptr)
        return 0;
    state->PushString(skin->name.c_str());
    return 1;
}

// The argument kinds are tested before each function runs. GetUserInsertPos tests only two, so its
// third argument is optional.
constexpr LuaFunctionRow kUserListFunctions[] = {
    {"SortUserList", Checked<"i", SortUserList>},
    {"GetUserInsertPos", Checked<"ii", GetUserInsertPos>},
    {"GetUserListInfo", Checked<"i", GetUserListInfo>},
    {"SetLogoFile", Checked<"sii", SetLogoFile>},
    {"ReplaceImagefile", Checked<"ss", ReplaceImagefile>},
    {"DefineImage", Checked<"ssii", DefineImage>},
    {"GetTableImageName", Checked<"i", GetTableImageName>},
    {"setGlobalColor", Checked<"iii", setGlobalColor>},
    {"saveGlobalColor", Checked<"iii", saveGlobalColor>},
    {"getColorSetting", getColorSetting},
    {"RestoreColorSetting", RestoreColorSetting},
    {"ChoooseColor", Checked<"i", ChoooseColor>},
    {"SelectSkin", Checked<"i", SelectSkin>},
    {"SaveSkin", Checked<"i", SaveSkin>},
    {"RestoreSkin", RestoreSkin},
    {"GetSkinInfo", Checked<"i", GetSkinInfo>},
};

}  // namespace

std::span<const LuaFunctionRow> UserListLuaFunctions()
{
    return kUserListFunctions;
}

bool IsUserListColumn(int column)
{
    // Columns 0 to 6: column 1 orders by name, the others by the numbers of NumericKey.
    return column >= 0 && column <= 6;
}

// Compares two users by the same keys and rule that SortUserList uses, with the self id given by
// the caller.
bool UserComesBefore(const RoomUserView& a, const RoomUserView& b, int column, bool reversed, std::uint32_t selfUserId)
{
    return KeyComesBefore(KeyOf(a, column, selfUserId), KeyOf(b, column, selfUserId), column, reversed);
}

bool GetUserListReversed()
{
    return g_reversed;
}
