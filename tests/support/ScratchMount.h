// A small file system of its own over a folder (tmpfs, mounted while the object lives), for
// a folder that is full or read-only the way a disk is. Needs the right to mount: root, or
// a mount namespace of the test's own (ChildTest.h).
//
// The source tree and the build stay reachable at their own paths: a test reaches them by
// paths fixed when the build was configured (the server's data, the program folder, the
// helper programs), and a checkout may lie anywhere, under /tmp too. Those that the new file
// system would hide are held by descriptor before it is mounted and bound back over it, at
// their paths, with every mount below them.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

class ScratchMount {
public:
    // `options` as mount(8) takes them for tmpfs ("size=64k").
    ScratchMount(const std::string& path, const char* options, bool readOnly = false);
    // The same, keeping `kept` reachable in place of the source tree and the build.
    ScratchMount(const std::string& path, const char* options, bool readOnly, const std::vector<std::string>& kept);
    ~ScratchMount() { Unmount(); }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    // False, with Error() saying why, when the file system could not be mounted or a kept
    // folder could not be bound back over it (nothing stays mounted then).
    bool Mounted() const { return m_mounted; }
    const std::string& Error() const { return m_error; }
    // Gives the file system another size; what it holds stays. False when it is not mounted
    // or refuses.
    bool Resize(const char* options);
    void Unmount();

    // The folders kept by default: the source tree and the build of these tests.
    static std::vector<std::string> SourceAndBuild();

private:
    std::string m_path;
    bool m_readOnly = false;
    bool m_mounted = false;
    std::string m_error;
};

}  // namespace testsupport
