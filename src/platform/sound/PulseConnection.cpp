#include "platform/sound/PulseConnection.h"

#include <pulse/pulseaudio.h>

#include <chrono>

namespace pd {

namespace {
constexpr auto kConnectTimeout = std::chrono::seconds(2);

void wakeAll(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* loop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}
}  // namespace

PulseConnection::PulseConnection(std::string server) : server_(std::move(server)) {}

PulseConnection::~PulseConnection() {
    disconnect();
    if (loop_) {
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
    }
}

std::shared_ptr<PulseConnection> PulseConnection::shared() {
    static std::shared_ptr<PulseConnection> connection = std::make_shared<PulseConnection>();
    return connection;
}

bool PulseConnection::serverAnswers() {
    std::string error;
    return shared()->connect(error);
}

PulseConnection::LoopLock::LoopLock(PulseConnection& c) : loop_(c.loop_) {
    if (loop_) pa_threaded_mainloop_lock(loop_);
}

PulseConnection::LoopLock::~LoopLock() {
    if (loop_) pa_threaded_mainloop_unlock(loop_);
}

void PulseConnection::contextState(pa_context*, void* self) {
    static_cast<PulseConnection*>(self)->wakeLoopWaiters();
}

void PulseConnection::wakeLoopWaiters() {
    if (loop_) pa_threaded_mainloop_signal(loop_, 0);
}

bool PulseConnection::readyLocked() const {
    return context_ && pa_context_get_state(context_) == PA_CONTEXT_READY;
}

bool PulseConnection::connected() const {
    std::lock_guard guard(connectMutex_);
    if (!loop_) return false;
    pa_threaded_mainloop_lock(loop_);
    bool ready = readyLocked();
    pa_threaded_mainloop_unlock(loop_);
    return ready;
}

uint64_t PulseConnection::generation() const {
    std::lock_guard guard(connectMutex_);
    return generation_;
}

void PulseConnection::waitLocked() {
    if (!readyLocked()) return;
    pa_threaded_mainloop_wait(loop_);
}

bool PulseConnection::finishLocked(pa_operation* op) {
    if (!op) return false;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING && readyLocked())
        pa_threaded_mainloop_wait(loop_);
    bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
    pa_operation_unref(op);
    return done && readyLocked();
}

std::string PulseConnection::errorTextLocked() const {
    return context_ ? pa_strerror(pa_context_errno(context_)) : "not connected";
}

bool PulseConnection::connect(std::string& error) {
    std::lock_guard guard(connectMutex_);
    if (!loop_) {
        loop_ = pa_threaded_mainloop_new();
        if (loop_) pa_threaded_mainloop_set_name(loop_, "pd-sound-server");
        if (!loop_ || pa_threaded_mainloop_start(loop_) < 0) {
            if (loop_) pa_threaded_mainloop_free(loop_);
            loop_ = nullptr;
            error = "cannot start the sound server connection's thread";
            return false;
        }
    }
    pa_threaded_mainloop_lock(loop_);
    if (readyLocked()) {
        pa_threaded_mainloop_unlock(loop_);
        return true;
    }
    if (context_) {
        // The server went away (or refused): start over with a new context.
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Pocketdeck");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "pocketdeck");
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "music");
    context_ = pa_context_new_with_proplist(api, "Pocketdeck", props);
    pa_proplist_free(props);
    if (!context_) {
        pa_threaded_mainloop_unlock(loop_);
        error = "cannot create a sound server connection";
        return false;
    }
    ++generation_;
    pa_context_set_state_callback(context_, &PulseConnection::contextState, this);
    bool ok = pa_context_connect(context_, server_.empty() ? nullptr : server_.c_str(),
                                 PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    // A timer wakes the wait below when the server takes too long to answer.
    pa_time_event* timer = pa_context_rttime_new(
        context_,
        pa_rtclock_now() +
            std::chrono::duration_cast<std::chrono::microseconds>(kConnectTimeout).count(),
        &wakeAll, loop_);
    auto deadline = std::chrono::steady_clock::now() + kConnectTimeout;
    while (ok) {
        pa_context_state_t state = pa_context_get_state(context_);
        if (state == PA_CONTEXT_READY) break;
        if (!PA_CONTEXT_IS_GOOD(state) || std::chrono::steady_clock::now() >= deadline) {
            ok = false;
            break;
        }
        pa_threaded_mainloop_wait(loop_);
    }
    if (timer) api->time_free(timer);
    if (!ok) {
        error = "cannot connect to the sound server: " + errorTextLocked();
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    pa_threaded_mainloop_unlock(loop_);
    return ok;
}

void PulseConnection::disconnect() {
    std::lock_guard guard(connectMutex_);
    if (!loop_ || !context_) return;
    pa_threaded_mainloop_lock(loop_);
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
    pa_threaded_mainloop_unlock(loop_);
}

}  // namespace pd
