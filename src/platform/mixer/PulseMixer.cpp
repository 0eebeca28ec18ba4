/*
 * Answers the mixer calls by asking the sound server about one named sink. Reads go through
 * readSink, which connects when needed, then under the loop lock starts a sink-info query whose
 * callback fills a SinkState and wakes the waiting thread. setVolume reads first so that the new
 * volume keeps the sink's channel count, then sets every channel alike. MakeSystemMixer chooses
 * between this mixer and ALSA's "default" one.
 */
#include "platform/mixer/PulseMixer.h"

#include "platform/sound/PulseApi.h"

#include <algorithm>

#include "platform/mixer/AlsaMixer.h"
#include "platform/sound/SoundBackend.h"

namespace pd {

struct PulseMixer::SinkState {
    bool found = false;
    pa_cvolume volume{};
    bool muted = false;
    PulseConnection* connection = nullptr;
};

namespace {
// Called for the matching sink and then once more with eol set; only that last call wakes the
// waiter, so the state is complete once the operation finishes.
void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* data) {
    auto* state = static_cast<PulseMixer::SinkState*>(data);
    if (eol == 0 && info) {
        state->found = true;
        state->volume = info->volume;
        state->muted = info->mute != 0;
    }
    if (eol != 0) state->connection->wakeLoopWaiters();
}

void onSuccess(pa_context*, int, void* connection) {
    static_cast<PulseConnection*>(connection)->wakeLoopWaiters();
}
}  // namespace

PulseMixer::PulseMixer(std::shared_ptr<PulseConnection> connection, std::string sink)
    : connection_(std::move(connection)), sink_(std::move(sink)) {}

bool PulseMixer::readSink(SinkState& state) {
    std::string error;
    if (!connection_->connect(error)) return false;
    PulseConnection::LoopLock loop(*connection_);
    state.connection = connection_.get();
    pa_operation* op = Pulse().pa_context_get_sink_info_by_name(connection_->context(), sink_.c_str(),
                                                        &onSinkInfo, &state);
    // A sink reporting no channels counts as a failure, since volume reads values[0].
    return connection_->finishLocked(op) && state.found && state.volume.channels > 0;
}

bool PulseMixer::volumeRange(int64_t& minimum, int64_t& maximum) {
    SinkState state;
    if (!readSink(state)) return false;
    minimum = PA_VOLUME_MUTED;
    maximum = PA_VOLUME_NORM;
    return true;
}

bool PulseMixer::volume(int64_t& raw) {
    SinkState state;
    if (!readSink(state)) return false;
    raw = state.volume.values[0];
    return true;
}

bool PulseMixer::setVolume(int64_t raw) {
    SinkState state;
    if (!readSink(state)) return false;
    pa_cvolume v = state.volume;
    // Out-of-range requests are clamped: for example 70000 becomes PA_VOLUME_NORM and -5 becomes
    // PA_VOLUME_MUTED.
    Pulse().pa_cvolume_set(&v, v.channels,
                   static_cast<pa_volume_t>(std::clamp<int64_t>(raw, PA_VOLUME_MUTED, PA_VOLUME_NORM)));
    PulseConnection::LoopLock loop(*connection_);
    return connection_->finishLocked(Pulse().pa_context_set_sink_volume_by_name(
        connection_->context(), sink_.c_str(), &v, &onSuccess, connection_.get()));
}

bool PulseMixer::mute(bool& muted) {
    SinkState state;
    if (!readSink(state)) return false;
    muted = state.muted;
    return true;
}

// No read is needed first: the mute switch is set by name in one round trip.
bool PulseMixer::setMute(bool muted) {
    std::string error;
    if (!connection_->connect(error)) return false;
    PulseConnection::LoopLock loop(*connection_);
    return connection_->finishLocked(Pulse().pa_context_set_sink_mute_by_name(
        connection_->context(), sink_.c_str(), muted ? 1 : 0, &onSuccess, connection_.get()));
}

std::unique_ptr<MixerDevice> MakeSystemMixer() {
    if (ChooseSoundBackend() == SoundBackend::Server) return std::make_unique<PulseMixer>();
    return std::make_unique<AlsaMixer>("default");
}

}  // namespace pd
