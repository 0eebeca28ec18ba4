/*
 * Wraps the encoder table exported by a library loaded on demand, and each call fetches that table
 * through api(). reset picks the rate and replaces the coder object, and encode passes samples
 * straight to the library.
 */
#include "codecs/G726Coder.h"

#include "codecs/G726Api.h"
#include "platform/PluginLibrary.h"

namespace pd {
namespace {

PluginLibrary g726Library("g726.so", "POCKETDECK_G726");

const PdG726EncoderApi* api() {
    auto entry = reinterpret_cast<PdG726EncoderApiFn>(g726Library.load(PD_G726_API_SYMBOL));
    return entry ? entry() : nullptr;
}

}  // namespace

bool G726Encoder::available() { return api() != nullptr; }

G726Encoder::~G726Encoder() {
    if (coder_) api()->destroy(coder_);
}

bool G726Encoder::reset(int bitRate) {
    bitRate_ = bitRate == 16000 ? 16000 : 32000;
    const PdG726EncoderApi* lib = api();
    if (!lib) return false;
    // The old coder goes first, so a failed create leaves coder_ null and encode then returns 0.
    if (coder_) lib->destroy(coder_);
    coder_ = lib->create(bitRate_);
    return coder_ != nullptr;
}

size_t G726Encoder::encode(const int16_t* samples, size_t count, uint8_t* out) {
    if (count == 0 || !coder_) return 0;
    const int n = api()->encode(coder_, samples, static_cast<int>(count), out);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

}  // namespace pd
