// The audio library's calls, as the music player makes them.
//
// Streams are numbered by handles (never 0, never reused) and play concurrently; the
// library mixes them itself into one output. Every call reports success as TRUE (or a
// non-zero handle) and failure as FALSE (or 0). Call everything from the GUI thread.
//
// End-of-stream syncs (BASS_SYNC_END) are called on the thread that called BASS_Init, from
// its Qt event loop, never on the audio thread: a sync may free its stream.
//
// The calls go to a backend: SDL2_mixer's output by default; tests install their own with
// Bass::SetBackend.
#pragma once

#include "platform/win32/WinTypes.h"

using HSTREAM = DWORD;
using HSYNC = DWORD;
using SYNCPROC = void (*)(HSYNC handle, DWORD channel, DWORD data, void* user);

// Stream flags.
inline constexpr DWORD BASS_SAMPLE_LOOP = 4;   // start again at the end
inline constexpr DWORD BASS_SAMPLE_FX = 128;   // accepted, no effect here
// Configuration options.
inline constexpr DWORD BASS_CONFIG_GVOL_STREAM = 5;  // the streams' global volume, 0..10000
// Channel attributes.
inline constexpr DWORD BASS_ATTRIB_VOL = 2;  // 0.0 (silent) .. 1.0 (full)
// Sync types.
inline constexpr DWORD BASS_SYNC_END = 2;
// Channel states (BASS_ChannelIsActive).
inline constexpr DWORD BASS_ACTIVE_STOPPED = 0;
inline constexpr DWORD BASS_ACTIVE_PLAYING = 1;
inline constexpr DWORD BASS_ACTIVE_PAUSED = 3;

// Opens the output: `device` -1 is the default device. FALSE when already open. The device
// opens on the output's own thread, so the call does not wait for it: a device that cannot
// be opened is reported to the log, and from then on no stream is made (the streams made
// meanwhile are gone).
BOOL BASS_Init(int device, DWORD freq, DWORD flags, HWND win, const void* clsid);
BOOL BASS_SetConfig(DWORD option, DWORD value);
// From memory (`mem` TRUE: `file` points at `length` bytes, read at once) or from a file
// (`file` is a GBK path, `length` 0 for the whole file). WAV, Ogg Vorbis, FLAC and MP3.
HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD flags);
// Plays from the current position, or from the start when `restart` is set or the stream
// had played to its end.
BOOL BASS_ChannelPlay(DWORD handle, BOOL restart);
// Only a playing stream pauses.
BOOL BASS_ChannelPause(DWORD handle);
// Stops, keeping the position.
BOOL BASS_ChannelStop(DWORD handle);
DWORD BASS_ChannelIsActive(DWORD handle);
BOOL BASS_ChannelSetAttribute(DWORD handle, DWORD attribute, float value);
HSYNC BASS_ChannelSetSync(DWORD handle, DWORD type, unsigned long long param, SYNCPROC proc, void* user);
BOOL BASS_StreamFree(HSTREAM handle);
// Closes the output and frees every stream.
BOOL BASS_Free();

namespace Bass {

// What the calls above are made on.
class IBackend {
public:
    virtual ~IBackend() = default;
    virtual BOOL Init(int device, DWORD freq, DWORD flags, HWND win, const void* clsid) = 0;
    virtual BOOL SetConfig(DWORD option, DWORD value) = 0;
    virtual HSTREAM StreamCreateFile(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD flags) = 0;
    virtual BOOL ChannelPlay(DWORD handle, BOOL restart) = 0;
    virtual BOOL ChannelPause(DWORD handle) = 0;
    virtual BOOL ChannelStop(DWORD handle) = 0;
    virtual DWORD ChannelIsActive(DWORD handle) = 0;
    virtual BOOL ChannelSetAttribute(DWORD handle, DWORD attribute, float value) = 0;
    virtual HSYNC ChannelSetSync(DWORD handle, DWORD type, unsigned long long param, SYNCPROC proc, void* user) = 0;
    virtual BOOL StreamFree(HSTREAM handle) = 0;
    virtual BOOL Free() = 0;
};

// Makes the calls go to `backend` (not owned), or back to the SDL2_mixer output for null.
void SetBackend(IBackend* backend);
// The SDL2_mixer output.
IBackend& MixerBackend();

}  // namespace Bass
