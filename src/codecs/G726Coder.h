#pragma once
#include <cstddef>
#include <cstdint>

#include "codecs/G726Decoder.h"

namespace pd {

// The G.726 encoder: spandsp's, in the separately loaded library g726.so (codecs/G726Api.h),
// left packing, 8000 samples a second, 32 kbit/s (4 bits a sample) or 16 kbit/s (2 bits).
// The library is loaded by the first reset(); when it cannot be, the user sees "Can't load
// g726.so", reset() returns false and encode() writes nothing. The coder state runs on
// across calls until reset. Not thread-safe; one per stream.
class G726Encoder {
public:
    G726Encoder() = default;
    ~G726Encoder();
    G726Encoder(const G726Encoder&) = delete;
    G726Encoder& operator=(const G726Encoder&) = delete;

    // Loads the library when needed (showing the message when it cannot) and returns
    // whether it is there; nothing else.
    static bool available();

    // Starts afresh at bitRate 16000 or 32000 (anything else: 32000); false when the library
    // cannot be loaded or the coder not made.
    bool reset(int bitRate);
    int bitRate() const { return bitRate_; }
    // Encodes count samples; count should be a multiple of 4 (16 kbit/s) or 2 (32 kbit/s) so
    // that no code word waits for its byte. Returns the bytes written (0 before a successful
    // reset).
    size_t encode(const int16_t* samples, size_t count, uint8_t* out);

private:
    void* coder_ = nullptr;
    int bitRate_ = 32000;
};

}  // namespace pd
