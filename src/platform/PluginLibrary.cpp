/*
 * Lazily dlopens a library and resolves symbols in it, keeping the handle under the object's
 * mutex.
 */
#include "platform/PluginLibrary.h"

#include <dlfcn.h>

#include <cstdlib>

#include "base/ErrorReport.h"
#include "platform/Paths.h"

namespace pd {

std::string PluginLibrary::path() const {
    const char* env = std::getenv(envName_);
    if (env && *env) return env;
    return ExecutableFolder() + fileName_;
}

bool PluginLibrary::loaded() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return handle_ != nullptr;
}

void* PluginLibrary::loadQuietly(const char* symbolName) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A failed dlopen leaves handle_ null, so the next call tries again; the mutex keeps two
    // threads from opening it twice.
    if (!handle_) handle_ = dlopen(path().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) return nullptr;
    return symbolName ? dlsym(handle_, symbolName) : handle_;
}

void* PluginLibrary::load(const char* symbolName) {
    void* found = loadQuietly(symbolName);
    if (!found) ReportText(std::string("Can't load ") + fileName_);
    return found;
}

}  // namespace pd
