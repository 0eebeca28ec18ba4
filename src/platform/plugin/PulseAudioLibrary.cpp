// The sound-server library: libpulse's functions behind the table of
// platform/sound/PulseApi.h, so that libpulse and what it pulls in are mapped only by a
// process that talks to a sound server.
#include "platform/sound/PulseApi.h"

namespace {

constexpr pd::PulseApi kApi = {
#define PD_PULSE_ADDRESS(name) &::name,
    PD_PULSE_FUNCTIONS(PD_PULSE_ADDRESS)
#undef PD_PULSE_ADDRESS
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const pd::PulseApi* pd_pulse_api() {
    return &kApi;
}
