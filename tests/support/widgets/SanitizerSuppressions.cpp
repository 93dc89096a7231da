// The libraries under Qt's fonts (fontconfig) keep caches for the whole process; they are
// not ours to fix.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n";
}
