// The program itself, started from outside as a user starts it, for the benchmarks that
// measure it whole: a fresh copy of its folder (with a "GameClient.INI" of the benchmark's),
// its own user folders there, and its log read while it runs.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench {

class ProgramRun {
public:
    using Clock = std::chrono::steady_clock;

    ProgramRun() = default;
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;
    ~ProgramRun() { Stop(); }

    // Copies the program folder `program` to a temporary folder named after `tag`, writes
    // `ini` as its "GameClient.INI" and starts its Tarnwick there, with `settings`
    // ("NAME=value") added to the environment (standard output and error go to "stdout.txt"
    // there). False, with a line on standard error, when it cannot be started.
    bool Start(const std::filesystem::path& program, const std::string& tag, const std::string& ini,
               std::vector<std::string> settings)
    {
        namespace fs = std::filesystem;
        m_folder = fs::temp_directory_path() / ("tarnwick-" + tag + "-" + std::to_string(getpid()));
        fs::remove_all(m_folder);
        fs::copy(program, m_folder, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        for (const char* sub : {"home/Documents", "home/config", "home/runtime"})
            fs::create_directories(m_folder / sub);
        fs::permissions(m_folder / "home/runtime", fs::perms::owner_all);
        fs::remove(m_folder / "Tarnwick.log");
        std::ofstream(m_folder / "GameClient.INI") << ini;

        settings.push_back("XDG_DOCUMENTS_DIR=" + (m_folder / "home/Documents").string());
        settings.push_back("XDG_CONFIG_HOME=" + (m_folder / "home/config").string());
        settings.push_back("XDG_RUNTIME_DIR=" + (m_folder / "home/runtime").string());
        settings.push_back("SDL_AUDIODRIVER=dummy");
        std::vector<char*> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            bool replaced = entry.rfind("TARNWICK_PROGRAM_DIR=", 0) == 0;
            for (const std::string& s : settings)
                replaced = replaced || entry.compare(0, s.find('=') + 1, s, 0, s.find('=') + 1) == 0;
            if (!replaced)
                env.push_back(*e);
        }
        for (std::string& s : settings)
            env.push_back(s.data());
        env.push_back(nullptr);

        const std::string binary = (m_folder / "Tarnwick").string();
        char* argv[] = {const_cast<char*>(binary.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string out = (m_folder / "stdout.txt").string();
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        m_started = Clock::now();
        const int spawned = posix_spawn(&m_pid, binary.c_str(), &actions, nullptr, argv, env.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            std::fprintf(stderr, "cannot start %s\n", binary.c_str());
            m_pid = 0;
            return false;
        }
        return true;
    }

    pid_t Pid() const { return m_pid; }
    const std::filesystem::path& Folder() const { return m_folder; }
    Clock::time_point Started() const { return m_started; }

    // The program's log as it is now.
    std::string Log() const
    {
        std::ifstream in(m_folder / "Tarnwick.log");
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    // Reads the log every `poll` until it holds `text` (true, with the time it was seen) or
    // `limit` has passed since the start.
    bool WaitForLog(const std::string& text, Clock::duration limit, Clock::duration poll,
                    Clock::time_point* seen = nullptr) const
    {
        for (;;) {
            const bool found = Log().find(text) != std::string::npos;
            const Clock::time_point now = Clock::now();
            if (found) {
                if (seen != nullptr)
                    *seen = now;
                return true;
            }
            if (now - m_started > limit)
                return false;
            std::this_thread::sleep_for(poll);
        }
    }

    // Ends the program (SIGTERM, closing it as its window's close does; SIGKILL when it has
    // not ended 10 s later) and removes its folder unless `keepFolder` (for a look at what
    // went wrong).
    void Stop(bool keepFolder = false)
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            const auto waitUntil = Clock::now() + std::chrono::seconds(10);
            while (waitpid(m_pid, &status, WNOHANG) == 0 && Clock::now() < waitUntil)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (waitpid(m_pid, &status, WNOHANG) == 0) {
                std::fprintf(stderr, "the program did not end on SIGTERM\n");
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
            }
            m_pid = 0;
        }
        if (!keepFolder && !m_folder.empty())
            std::filesystem::remove_all(m_folder);
        m_folder.clear();
    }

private:
    std::filesystem::path m_folder;
    pid_t m_pid = 0;
    Clock::time_point m_started{};
};

}  // namespace bench
