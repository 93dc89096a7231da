// Sanitizer defaults of the web-view tests (ignored by a build without sanitizers).
//
// Qt WebEngine's library frees some of its own objects through a base of another size
// (new-delete-type-mismatch, reported inside libQt6WebEngineCore while a page loads), and
// it, D-Bus, fontconfig and the X extension records of the OpenGL context it shares keep
// allocations for the whole process. AddressSanitizer cannot scope the first check to one
// library, so only this program, which links the engine, turns it off; every other test
// program keeps it for our code.

extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6WebEngineCore.so\n"
           "leak:libdbus-1.so\n"
           "leak:libfontconfig.so\n"
           "leak:libXext.so\n";
}
