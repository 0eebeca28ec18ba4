// The benchmarks live in a folder below the build root, where the program's run-time loaded
// libraries are: point the loaders at them (unless the caller already did).
#include <cstdlib>
#include <string>

namespace {

struct PluginPaths {
    PluginPaths() {
        const std::string dir = PD_PLUGIN_DIR;
        for (auto [env, file] : {std::pair{"POCKETDECK_TRC", "trc.so"},
                                 std::pair{"POCKETDECK_G726", "g726.so"},
                                 std::pair{"POCKETDECK_SOUNDFILE", "soundfile.so"},
                                 std::pair{"POCKETDECK_ZIP", "ziparchive.so"},
                                 std::pair{"POCKETDECK_PULSEAUDIO", "pulseaudio.so"}})
            ::setenv(env, (dir + file).c_str(), 0);
    }
} pluginPaths;

}  // namespace
