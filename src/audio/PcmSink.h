#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace pd {

// Where a decoded track goes, block by block, so that no track is ever held whole in memory:
// a WAV file now, other file formats later. The exporter calls begin once, then write for
// each decoded block (16-bit mono samples), then finish; after a false from begin or write it
// calls abandon instead of finish.
// Contract: the caller's thread; one track at a time. False means the sink failed, with a
// short reason in error().
class PcmSink {
public:
    virtual ~PcmSink() = default;
    virtual bool begin(int sampleRate) = 0;
    virtual bool write(const int16_t* samples, size_t count) = 0;
    virtual bool finish() = 0;
    // Gives up: removes what was made (a partial file).
    virtual void abandon() {}
    const std::string& error() const { return error_; }

protected:
    std::string error_;
};

}  // namespace pd
