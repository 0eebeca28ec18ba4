#pragma once
#include <mutex>
#include <string>

namespace pd {

// One of the program's own shared libraries that wrap an outside library family (the G.726
// encoder over spandsp, audio-file export over libsndfile, ZIP archives over libzip), loaded
// with dlopen when first needed, so that starting the program never maps those libraries.
//
// The file is taken from the environment variable envName when it is set and not empty (a
// full path; tests, portable use), else fileName in the executable's folder. A loaded library
// stays loaded for the life of the process. When it cannot be loaded, or lacks a symbol
// that is asked for, load() shows the literal message "Can't load <fileName>" through the
// message port and returns false; the next call tries again.
//
// Contract: load() and symbol() may be called from any thread (a mutex guards the handle);
// the message is shown on the calling thread, so callers that can fail call load() on the
// user-interface thread before handing work to a worker.
class PluginLibrary {
public:
    constexpr PluginLibrary(const char* fileName, const char* envName)
        : fileName_(fileName), envName_(envName) {}
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // Loads the library and resolves symbolName in it (nullptr: only loads). Returns the
    // symbol's address (or a non-null value for a plain load), nullptr after the message.
    void* load(const char* symbolName = nullptr);
    // The same without the message, for a library the program can do without (it falls back
    // to another way).
    void* loadQuietly(const char* symbolName = nullptr);
    // Whether the library is already loaded (nothing is tried).
    bool loaded() const;
    // Where the library is loaded from: $envName when set and not empty, else the
    // executable's folder.
    std::string path() const;
    const char* fileName() const { return fileName_; }

private:
    const char* fileName_;
    const char* envName_;
    mutable std::mutex mutex_;
    void* handle_ = nullptr;
};

}  // namespace pd
