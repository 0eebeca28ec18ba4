#pragma once
#include <memory>
#include <string>

#include "platform/mixer/MixerDevice.h"
#include "platform/sound/PulseConnection.h"

namespace pd {

// The mixer layer over the sound server's default sink (the system volume a desktop's sound
// menu shows): its volume in the server's raw units (0 = silent, 65536 = 100 %, the range
// offered is 0..65536) and its mute. Every call asks the server (one round trip), so changes
// made elsewhere are always seen; setVolume sets every channel alike.
// Without a server (none yet, or it went away) calls fail; the next call connects again.
class PulseMixer : public MixerDevice {
public:
    explicit PulseMixer(std::shared_ptr<PulseConnection> connection = PulseConnection::shared(),
                        std::string sink = "@DEFAULT_SINK@");

    bool volumeRange(int64_t& minimum, int64_t& maximum) override;
    bool volume(int64_t& raw) override;
    bool setVolume(int64_t raw) override;
    bool mute(bool& muted) override;
    bool setMute(bool muted) override;

    struct SinkState;  // what one reading of the sink gives

private:
    bool readSink(SinkState& state);

    std::shared_ptr<PulseConnection> connection_;
    std::string sink_;
};

// The system mixer as the sound backend is chosen (platform/sound/SoundBackend): the server's
// sink where sound goes straight to the server, else ALSA's "default" simple mixer.
std::unique_ptr<MixerDevice> MakeSystemMixer();

}  // namespace pd
