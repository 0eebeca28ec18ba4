#include "app/ui/ProgramDecoder.h"

#if __has_include("audio/DecoderService.h")
#include "audio/DecoderService.h"
#endif

namespace pd {

#if __has_include("audio/DecoderService.h")
PcmDecoder& ProgramDecoder() {
    return DecoderService::instance();
}
#else
namespace {
// Stands in until the decoder service is part of the build: refuses every track.
class RefusingDecoder final : public PcmDecoder {
public:
    bool Open(const CurrentTrack&) override { return false; }
    uint32_t SampleRate() const override { return 0; }
    bool Start(uint32_t) override { return false; }
    bool Seek(uint32_t) override { return false; }
    uint32_t Read(uint8_t*, uint32_t) override { return 0; }
    void Stop() override {}
};
}  // namespace

PcmDecoder& ProgramDecoder() {
    static RefusingDecoder decoder;
    return decoder;
}
#endif

}  // namespace pd
