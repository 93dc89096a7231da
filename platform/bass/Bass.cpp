/*
 * Sends each audio library call to the current backend: the one installed by SetBackend, otherwise
 * the SDL2_mixer backend. The exported functions keep no state of their own.
 */
#include "platform/bass/Bass.h"

namespace Bass {
namespace {

// Not owned. Null means the mixer backend is used.
IBackend* g_backend = nullptr;

// The backend is looked up on every call, so SetBackend takes effect from the next call onwards.
IBackend& Current() { return g_backend != nullptr ? *g_backend : MixerBackend(); }

}  // namespace

// Passing null puts later calls back on the mixer backend.
void SetBackend(IBackend* backend) { g_backend = backend; }

}  // namespace Bass

BOOL BASS_Init(int device, DWORD freq, DWORD flags, HWND win, const void* clsid)
{
    return Bass::Current().Init(device, freq, flags, win, clsid);
}
BOOL BASS_SetConfig(DWORD option, DWORD value) { return Bass::Current().SetConfig(option, value); }
HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD flags)
{
    return Bass::Current().StreamCreateFile(mem, file, offset, length, flags);
}
BOOL BASS_ChannelPlay(DWORD handle, BOOL restart) { return Bass::Current().ChannelPlay(handle, restart); }
BOOL BASS_ChannelPause(DWORD handle) { return Bass::Current().ChannelPause(handle); }
BOOL BASS_ChannelStop(DWORD handle) { return Bass::Current().ChannelStop(handle); }
DWORD BASS_ChannelIsActive(DWORD handle) { return Bass::Current().ChannelIsActive(handle); }
BOOL BASS_ChannelSetAttribute(DWORD handle, DWORD attribute, float value)
{
    return Bass::Current().ChannelSetAttribute(handle, attribute, value);
}
HSYNC BASS_ChannelSetSync(DWORD handle, DWORD type, unsigned long long param, SYNCPROC proc, void* user)
{
    return Bass::Current().ChannelSetSync(handle, type, param, proc, user);
}
BOOL BASS_StreamFree(HSTREAM handle) { return Bass::Current().StreamFree(handle); }
BOOL BASS_Free() { return Bass::Current().Free(); }
