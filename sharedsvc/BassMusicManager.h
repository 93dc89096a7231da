// The music and sound player: numbered streams loaded once (from a file or from memory)
// and then played, replayed, paused, stopped and queried by number, and one-shot sounds
// played straight from memory and freed when they end.
//
// GUI thread only. End-of-stream handling runs on the GUI thread too (the audio layer
// delivers its syncs through the thread's event loop), so nothing is freed on the audio
// thread.
#pragma once

#include <map>
#include <string>

#include "platform/bass/Bass.h"
#include "sharedsvc/PelmoraApi.h"

class PELMORA_API CBassMusicManager {
public:
    CBassMusicManager();
    ~CBassMusicManager();
    CBassMusicManager& operator=(const CBassMusicManager& other);

    // The one player, created on the first call and kept to the end of the process.
    static CBassMusicManager* GetInstance();

    // Opens the default output at 44100 Hz for the window. Each call tries again.
    bool Init(HWND hWnd);
    // The streams' global volume, 0..100.
    bool SetVolumn(int volume);
    // One numbered stream's volume, 0.0..1.0.
    bool SetVolumn(int id, float volume);
    // Loads stream `id` once: a number already loaded keeps its stream (true).
    bool LoadFromFile(int id, const char* const fileName, bool loop);
    bool LoadFromFile(int id, const void* data, DWORD length, bool loop);

    // Plays from the current position; true for any loaded number.
    bool Play(int id, bool unused);
    // Plays from the start; true for any loaded number.
    bool RePlay(int id, bool unused);
    bool Pause(int id);
    // Stops; the stream stays loaded under its number.
    bool Stop(int id);
    // True only while the stream plays (not paused, not stopped).
    bool IsPlaying(int id);
    bool Pause(const char* name);
    bool Stop(const char* name);

    // Plays a one-shot sound from memory; it is freed on the GUI thread after its end.
    bool PlayMemoryFile(const void* data, DWORD length, bool loop, bool restart);
    bool PlayMemoryFile(const void* data, DWORD length);

    // The end-of-stream sync of one-shot sounds: frees the stream named by `user`.
    static void MySyncProc(HSYNC handle, DWORD channel, DWORD data, void* user);
    // Closes the output, which frees every stream, and forgets all numbers.
    void ReleaseAll();

    // Where the audio output reports its trouble (a device that cannot be opened, a sound
    // that cannot be decoded): the program's log. Standard error until it is set; null
    // goes back to it. The library keeps its own platform layer, so the program's report
    // sink does not reach it.
    static void SetReportSink(void (*sink)(const char* gbkText));

protected:
    bool _Play(int id, bool restart, bool unused);

private:
    struct tagMusicStream {
        DWORD hStream;
        bool bLoop;
    };

    static DWORD StreamFlags(bool loop);
    bool AddStream(int id, HSTREAM stream, bool loop);

    HWND m_hWnd = nullptr;

    static CBassMusicManager* m_instance;
    static std::map<int, tagMusicStream> m_mapPlayingStream;
    static std::map<std::string, DWORD> m_mapPlayingMemoryFile;
};
