#pragma once
// The libpulse functions the sound-server backends call (the connection, playback, recording
// and the server's volume), as one table handed out by pulseaudio.so
// (platform/plugin/PulseAudioLibrary.cpp, the one file linked with libpulse). libpulse pulls
// in a good part of the sound server's own libraries (libsndfile with its coders, libsystemd,
// libgcrypt), so the program maps it only once it talks to a server.
//
// Contract: LoadPulseApi() may be called from any thread; it loads the library once and hands
// out the same table from then on, or nullptr, quietly, when the library cannot be loaded
// (the caller falls back to ALSA). Pulse() is the table for code that runs only once a
// connection has loaded it (every stream and the mixer go through a connected
// PulseConnection); calling it before is a programming error (abort).
#include <pulse/pulseaudio.h>

#define PD_PULSE_FUNCTIONS(X) \
    X(pa_context_connect) \
    X(pa_context_disconnect) \
    X(pa_context_errno) \
    X(pa_context_get_sink_info_by_name) \
    X(pa_context_get_state) \
    X(pa_context_new_with_proplist) \
    X(pa_context_rttime_new) \
    X(pa_context_set_sink_mute_by_name) \
    X(pa_context_set_sink_volume_by_name) \
    X(pa_context_set_state_callback) \
    X(pa_context_unref) \
    X(pa_cvolume_set) \
    X(pa_operation_get_state) \
    X(pa_operation_unref) \
    X(pa_proplist_free) \
    X(pa_proplist_new) \
    X(pa_proplist_sets) \
    X(pa_rtclock_now) \
    X(pa_stream_connect_playback) \
    X(pa_stream_connect_record) \
    X(pa_stream_cork) \
    X(pa_stream_disconnect) \
    X(pa_stream_drop) \
    X(pa_stream_get_state) \
    X(pa_stream_get_time) \
    X(pa_stream_new) \
    X(pa_stream_new_with_proplist) \
    X(pa_stream_peek) \
    X(pa_stream_readable_size) \
    X(pa_stream_set_read_callback) \
    X(pa_stream_set_state_callback) \
    X(pa_stream_set_write_callback) \
    X(pa_stream_unref) \
    X(pa_stream_update_timing_info) \
    X(pa_stream_writable_size) \
    X(pa_stream_write) \
    X(pa_strerror) \
    X(pa_threaded_mainloop_free) \
    X(pa_threaded_mainloop_get_api) \
    X(pa_threaded_mainloop_lock) \
    X(pa_threaded_mainloop_new) \
    X(pa_threaded_mainloop_set_name) \
    X(pa_threaded_mainloop_signal) \
    X(pa_threaded_mainloop_start) \
    X(pa_threaded_mainloop_stop) \
    X(pa_threaded_mainloop_unlock) \
    X(pa_threaded_mainloop_wait)

namespace pd {

struct PulseApi {
#define PD_PULSE_MEMBER(name) decltype(&::name) name;
    PD_PULSE_FUNCTIONS(PD_PULSE_MEMBER)
#undef PD_PULSE_MEMBER
};

const PulseApi* LoadPulseApi();
const PulseApi& Pulse();

}  // namespace pd

extern "C" typedef const pd::PulseApi* (*PdPulseApiFn)(void);
#define PD_PULSE_API_SYMBOL "pd_pulse_api"
