// Defaults for the sanitizer build of the program (ignored by a build without them).
//
// Qt WebEngine frees some of its objects through a base of another size; the libraries
// under Qt (D-Bus, fontconfig) and the web engine keep allocations for the whole process.
// None is ours to fix, so the sanitizers are told to let them pass (the tests of our own
// code keep both checks). OGRE's stock picture codec, which frees with delete[] what it
// took with malloc, is not used: the GUI library puts its own in its place.

extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n"
           "leak:libQt6WebEngineCore.so\n"
           "leak:libfontconfig.so\n"
           "leak:libxcb\n"
           "leak:libX11.so\n"
           "leak:libXext.so\n"
           "leak:libGLX_mesa.so\n"
           "leak:libgallium\n"
           "leak:swrast_dri.so\n"
           "leak:libLLVM\n";
}
