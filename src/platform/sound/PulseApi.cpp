#include "platform/sound/PulseApi.h"

#include <atomic>
#include <cstdlib>

#include "platform/PluginLibrary.h"

namespace pd {

namespace {
PluginLibrary pulseLibrary("pulseaudio.so", "POCKETDECK_PULSEAUDIO");

const PulseApi* loadTable() {
    auto api = reinterpret_cast<PdPulseApiFn>(pulseLibrary.loadQuietly(PD_PULSE_API_SYMBOL));
    return api ? api() : nullptr;
}
}  // namespace

const PulseApi* LoadPulseApi() {
    // A failed load is tried again at the next call, as every plug-in is.
    static std::atomic<const PulseApi*> table{nullptr};
    const PulseApi* loaded = table.load();
    if (!loaded) {
        loaded = loadTable();
        if (loaded) table.store(loaded);
    }
    return loaded;
}

const PulseApi& Pulse() {
    const PulseApi* table = LoadPulseApi();
    if (!table) std::abort();
    return *table;
}

}  // namespace pd
