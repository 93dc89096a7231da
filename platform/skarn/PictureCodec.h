// OGRE's picture codecs replaced by ours (Qt's image readers) while the GUI core runs.
#pragma once

namespace Skarn {

// Needs the 3D engine's root; the codecs it displaces come back with RemovePictureCodecs.
void InstallPictureCodecs();
void RemovePictureCodecs();

}  // namespace Skarn
