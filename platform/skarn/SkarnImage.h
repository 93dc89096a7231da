// GUI images and imagesets.
//
// An imageset is a texture with named images, each an area of it in pixels. Images are
// named "imageset:image" in the program and in scripts (CEGUI writes "imageset/image";
// the GUI library translates). Imagesets come from the look's imageset files, or are made
// by the program on a texture of the renderer (faces, table pictures).
//
// Image, Imageset and Texture objects are handles that stay valid until the GUI core stops:
// an image whose imageset was cleared or destroyed answers as undefined (its loads fail),
// and defining it again revives the same handle.
#pragma once

#include <OGRE/OgreTexture.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Skarn {

class CGuiTexture;
// A texture of the GUI renderer (made by RenderSys::Instance().GetRender()->createTexture).
using Texture = CGuiTexture;

class Imageset;

class Image {
public:
    Image(Imageset* imageset, std::string name);
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // "imageset:image".
    std::string GetFullName() const;
    // The image's own name (after the colon).
    const std::string& GetName() const { return m_name; }
    Imageset* GetImageset() const { return m_imageset; }
    // Whether the image is defined (its imageset holds it).
    bool IsDefined() const;
    // The image's area on its texture, in pixels (0 when undefined).
    int GetX() const;
    int GetY() const;
    int GetWidth() const;
    int GetHeight() const;

    // Loads a picture (PNG, JPEG, BMP, GIF) into the image's area, scaled to its size.
    // An image of an imageset without texture gets a texture of its own, of the
    // picture's size. False, and the image unchanged, for data that is not a picture or
    // an undefined image.
    bool loadfromfile_inmemory(const void* data, std::size_t size);
    // The same from a file on disk (a UTF-8 path).
    bool loadfromfile(const std::string& path);
    // The same from a file of a resource group of the 3D engine ("UIResource" when empty).
    bool loadfromresource(const std::string& file, const std::string& group);
    // Copies the area (left, top, right, bottom; pixels) of an engine texture into the
    // area (left, top, right, bottom) of this image, scaled; a destination of four zeros
    // is the whole image. False when the areas are empty or outside their textures.
    bool blit(const Ogre::TexturePtr& source, int srcLeft, int srcTop, int srcRight, int srcBottom,
              int dstLeft, int dstTop, int dstRight, int dstBottom);

    // Makes the image's area transparent (its picture is gone); false for an undefined
    // image.
    bool Clear();

    // The picture the image shows now: RGBA rows of its width and height. False when there
    // is none to read (an undefined image, or no engine texture: the GUI runs headless).
    bool ReadRgba(std::vector<std::uint8_t>& rgba, int& width, int& height) const;
    // Puts RGBA pixels (`width` by `height`) into the image's area, scaled to its size (an
    // image of its own takes the pixels' size); false for an undefined image.
    bool StoreRgba(const std::vector<std::uint8_t>& rgba, int width, int height);

    // Drops the texture the image has of its own (a free-standing image's).
    void ReleaseOwnTexture();

private:
    Imageset* m_imageset;
    std::string m_name;
    std::string m_ownTexture;  // the renderer's name of the image's own texture, if any
};

class Imageset {
public:
    explicit Imageset(std::string name);
    ~Imageset();
    Imageset(const Imageset&) = delete;
    Imageset& operator=(const Imageset&) = delete;

    const std::string& GetName() const { return m_name; }
    bool IsDefined() const { return m_defined; }
    // The texture and its size in pixels (null and 0 for an imageset without texture).
    Texture* GetTexture() const;
    int GetPixelWidth() const { return m_width; }
    int GetPixelHeight() const { return m_height; }

    // The image of that name, or null.
    Image* GetImage(const std::string& name);
    // Defines (or moves) an image at a pixel area; null when the area leaves the texture.
    Image* DefineImage(const std::string& name, int x, int y, int width, int height);
    void UndefineImage(const std::string& name);
    // Removes every image and starts the cell allocation over.
    void ClearImages();
    // The names of the defined images.
    std::vector<std::string> GetImageNames() const;

    // Cell allocation (CImagesetHelper): cells go left to right in rows, top to bottom.
    bool HasRoomFor(int cellWidth, int cellHeight, int count) const;
    Image* DefineNextCell(int width, int height, const std::string& name);

    bool OwnsTexture() const { return m_ownsTexture; }

    // Used by the imageset manager.
    void Attach(Texture* texture, int width, int height, bool ownsTexture);
    void Detach();

private:
    friend class Image;
    std::string m_name;
    bool m_defined = false;
    std::string m_textureName;  // the renderer's name of the texture
    bool m_ownsTexture = false;
    int m_width = 0;
    int m_height = 0;
    int m_cursorX = 0;
    int m_cursorY = 0;
    int m_rowHeight = 0;
};

class ImagesetManager {
public:
    static ImagesetManager& Instance();

    // The imageset of that name (made by the program, or loaded from an imageset file of
    // the look), or null.
    Imageset* GetImageset(const std::string& name);
    // A new imageset on a texture of the renderer, which the imageset then owns; an
    // imageset of that name is returned as it is (the texture is then destroyed). Null
    // without a texture.
    Imageset* CreateImageset(const std::string& name, Texture* texture, int width, int height);
    // Loads an imageset file of a resource group ("UIResource" when empty); null on failure.
    Imageset* LoadImageset(const std::string& file, const std::string& group = "");
    // Destroys the imageset's images and the texture it owns.
    void DestroyImageset(const std::string& name);

    // The handle of that name, made (undefined) when missing.
    Imageset* Handle(const std::string& name);

    // The program's imagesets and their textures are destroyed and every handle is
    // dropped (the GUI core stops).
    void Reset();

private:
    ImagesetManager() = default;
    std::vector<std::unique_ptr<Imageset>> m_imagesets;
};

// The cell allocator the rooms use for faces and table pictures.
class CImagesetHelper {
public:
    void setImageset(Imageset* imageset) { m_imageset = imageset; }
    Imageset* getImageset() const { return m_imageset; }
    // Whether `count` more cells of that size fit.
    bool capacity(int cellWidth, int cellHeight, int count) const;
    // Defines the next free cell under `name` (an existing image of that name is
    // returned as it is); null when none fits.
    Image* define(int width, int height, const std::string& name);
    // Removes every image of the imageset.
    void clear();

private:
    Imageset* m_imageset = nullptr;
};

// The image named "imageset:image" (also "imageset/image"), or null.
Image* String2Image(const char* name);
// The image's name as scripts use it: "imageset:image" ("" for null).
std::string Image2String(const Image* image);
// Creates (or returns) the image "imageset:image"; the imageset is made when missing,
// without a texture: the image's first picture gives it a texture of its own.
Image* CreateImage(const char* name);
// Drops the program's images and imagesets (ImagesetManager::Reset).
void DestroyAllImages();

}  // namespace Skarn
