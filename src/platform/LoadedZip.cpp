/*
 * Hands out libzip's function table from the lazily loaded ziparchive.so; the POCKETDECK_ZIP
 * variable can name another file.
 */
#include "platform/LoadedZip.h"

#include "platform/PluginLibrary.h"

namespace pd {
namespace {

PluginLibrary zipLibrary("ziparchive.so", "POCKETDECK_ZIP");

}  // namespace

const PdZipApi* ZipLibrary(bool load) {
    if (!load && !zipLibrary.loaded()) return nullptr;
    auto entry = reinterpret_cast<PdZipApiFn>(zipLibrary.load(PD_ZIP_API_SYMBOL));
    return entry ? entry() : nullptr;
}

}  // namespace pd
