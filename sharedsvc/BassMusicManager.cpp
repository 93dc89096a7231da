/*
 * Plays sounds through the BASS library on behalf of one shared manager. GetInstance must run
 * first: until it does, most calls return false. LoadFromFile creates one stream per integer id,
 * kept in a static map that Play, RePlay, Pause, Stop, IsPlaying and the per-stream volume look
 * up. PlayMemoryFile instead starts an unnamed stream that frees itself at its end through
 * MySyncProc. ReleaseAll shuts BASS down and forgets every handle.
 */
#include "sharedsvc/BassMusicManager.h"

#include "platform/win32/Report.h"

#include <cstdint>

CBassMusicManager* CBassMusicManager::m_instance = nullptr;
std::map<int, CBassMusicManager::tagMusicStream> CBassMusicManager::m_mapPlayingStream;
std::map<std::string, DWORD> CBassMusicManager::m_mapPlayingMemoryFile;

CBassMusicManager::CBassMusicManager() = default;
CBassMusicManager::~CBassMusicManager() = default;

// Only the window handle is copied.
CBassMusicManager& CBassMusicManager::operator=(const CBassMusicManager& other)
{
    m_hWnd = other.m_hWnd;
    return *this;
}

CBassMusicManager* CBassMusicManager::GetInstance()
{
    // Created on the first call; later calls return the same object.
    if (m_instance == nullptr)
        m_instance = new CBassMusicManager();
    return m_instance;
}

// Looping streams also get BASS_SAMPLE_FX; others are created with no flags.
DWORD CBassMusicManager::StreamFlags(bool loop) { return loop ? BASS_SAMPLE_LOOP | BASS_SAMPLE_FX : 0; }

// Stores the window on the shared instance rather than on this, then opens the default device at
// 44100 Hz.
bool CBassMusicManager::Init(HWND hWnd)
{
    if (m_instance == nullptr)
        return false;
    m_instance->m_hWnd = hWnd;
    return BASS_Init(-1, 44100, 0, hWnd, nullptr) != FALSE;
}

bool CBassMusicManager::SetVolumn(int volume)
{
    if (volume < 0 || volume > 100)
        return false;
    // Scales 0..100 onto BASS's 0..10000 global stream volume: 50 becomes 5000.
    return BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, static_cast<DWORD>(volume) * 100) != FALSE;
}

bool CBassMusicManager::SetVolumn(int id, float volume)
{
    auto it = m_mapPlayingStream.find(id);
    if (it == m_mapPlayingStream.end())
        return false;
    return BASS_ChannelSetAttribute(it->second.hStream, BASS_ATTRIB_VOL, volume) != FALSE;
}

// A zero handle means stream creation failed. An existing entry with the same id is replaced.
bool CBassMusicManager::AddStream(int id, HSTREAM stream, bool loop)
{
    if (stream == 0)
        return false;
    m_mapPlayingStream[id] = tagMusicStream{stream, loop};
    return true;
}

bool CBassMusicManager::LoadFromFile(int id, const char* const fileName, bool loop)
{
    if (m_instance == nullptr)
        return false;
    // An id already loaded returns true without reloading, so the loop flag of the first load
    // stays.
    if (m_mapPlayingStream.count(id) != 0)
        return true;
    return AddStream(id, BASS_StreamCreateFile(FALSE, fileName, 0, 0, StreamFlags(loop)), loop);
}

bool CBassMusicManager::LoadFromFile(int id, const void* data, DWORD length, bool loop)
{
    if (m_instance == nullptr)
        return false;
    if (m_mapPlayingStream.count(id) != 0)
        return true;
    return AddStream(id, BASS_StreamCreateFile(TRUE, data, 0, length, StreamFlags(loop)), loop);
}

// The third argument is ignored. With restart, playback starts again from the beginning.
bool CBassMusicManager::_Play(int id, bool restart, bool)
{
    if (m_instance == nullptr)
        return false;
    auto it = m_mapPlayingStream.find(id);
    if (it == m_mapPlayingStream.end())
        return false;
    // The result of BASS_ChannelPlay is ignored, so any known id returns true.
    BASS_ChannelPlay(it->second.hStream, restart ? TRUE : FALSE);
    return true;
}

bool CBassMusicManager::Play(int id, bool unused) { return _Play(id, false, unused); }
bool CBassMusicManager::RePlay(int id, bool unused) { return _Play(id, true, unused); }

bool CBassMusicManager::Pause(int id)
{
    if (m_instance == nullptr)
        return false;
    auto it = m_mapPlayingStream.find(id);
    return it != m_mapPlayingStream.end() && BASS_ChannelPause(it->second.hStream) != FALSE;
}

bool CBassMusicManager::Stop(int id)
{
    if (m_instance == nullptr)
        return false;
    auto it = m_mapPlayingStream.find(id);
    return it != m_mapPlayingStream.end() && BASS_ChannelStop(it->second.hStream) != FALSE;
}

bool CBassMusicManager::IsPlaying(int id)
{
    if (m_instance == nullptr)
        return false;
    auto it = m_mapPlayingStream.find(id);
    return it != m_mapPlayingStream.end() && BASS_ChannelIsActive(it->second.hStream) == BASS_ACTIVE_PLAYING;
}

bool CBassMusicManager::Pause(const char* name)
{
    if (m_instance == nullptr || name == nullptr)
        return false;
    auto it = m_mapPlayingMemoryFile.find(name);
    return it != m_mapPlayingMemoryFile.end() && BASS_ChannelPause(it->second) != FALSE;
}

bool CBassMusicManager::Stop(const char* name)
{
    if (m_instance == nullptr || name == nullptr)
        return false;
    auto it = m_mapPlayingMemoryFile.find(name);
    return it != m_mapPlayingMemoryFile.end() && BASS_ChannelStop(it->second) != FALSE;
}

bool CBassMusicManager::PlayMemoryFile(const void* data, DWORD length, bool loop, bool restart)
{
    if (m_instance == nullptr)
        return false;
    const HSTREAM stream = BASS_StreamCreateFile(TRUE, data, 0, length, StreamFlags(loop));
    if (stream == 0)
        return false;
    // The stream handle travels as the sync's user pointer, so MySyncProc can free it when
    // playback ends.
    BASS_ChannelSetSync(stream, BASS_SYNC_END, 10, &CBassMusicManager::MySyncProc,
                        reinterpret_cast<void*>(static_cast<std::uintptr_t>(stream)));
    // The stream goes into no map, so no id or name can pause or stop it.
    BASS_ChannelPlay(stream, restart ? TRUE : FALSE);
    return true;
}

bool CBassMusicManager::PlayMemoryFile(const void* data, DWORD length)
{
    return PlayMemoryFile(data, length, false, false);
}

void CBassMusicManager::MySyncProc(HSYNC, DWORD, DWORD, void* user)
{
    const auto stream = static_cast<HSTREAM>(reinterpret_cast<std::uintptr_t>(user));
    if (stream != 0)
        BASS_StreamFree(stream);
}

void CBassMusicManager::ReleaseAll()
{
    // Every handle is invalid after BASS_Free, so both maps are emptied to keep lookups from
    // finding them.
    BASS_Free();
    m_mapPlayingStream.clear();
    m_mapPlayingMemoryFile.clear();
}

void CBassMusicManager::SetReportSink(void (*sink)(const char* gbkText))
{
    win32::SetReportSink(sink);
}
