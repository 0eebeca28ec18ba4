/*
 * Owns one libpulse threaded main loop and at most one context, handed out through shared().
 * connect runs under connectMutex_: it loads the library table, starts the loop thread on first
 * use, then, with the loop locked, keeps a ready context or replaces it and waits up to two
 * seconds for it to become ready. Each new context raises generation_, so callers comparing
 * generation() can tell a reconnect. Other code holds LoopLock around libpulse calls; the *Locked
 * helpers assume that lock and sleep on the loop's signal, raised by the state callback, the timer
 * and wakeLoopWaiters.
 */
#include "platform/sound/PulseConnection.h"

#include "platform/sound/PulseApi.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>

namespace pd {

namespace {
constexpr auto kConnectTimeout = std::chrono::seconds(2);

bool isSocket(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Whether a server may be listening at the default address, looked at without loading
// libpulse: an address in the environment, or a socket where servers put theirs (the
// user's runtime folder, the system-wide one). Without a runtime folder libpulse looks in
// places of its own, so the answer is then yes.
bool serverMayListen() {
    // It answers no only when a runtime folder is set and none of the three sockets exists; that
    // skips loading libpulse altogether.
    const char* address = std::getenv("PULSE_SERVER");
    if (address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return true;
    return isSocket(std::string(runtime) + "/pulse/native") || isSocket("/run/pulse/native") ||
           isSocket("/var/run/pulse/native");
}

// Signals every thread in pa_threaded_mainloop_wait, so connect's loop rechecks its deadline even
// when the context never changes state.
void wakeAll(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* loop) {
    Pulse().pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}
}  // namespace

PulseConnection::PulseConnection(std::string server) : server_(std::move(server)) {}

PulseConnection::~PulseConnection() {
    // Pulse() is reached only once loop_ exists, which needs a loaded table, so an object that
    // never connected is destroyed without aborting.
    disconnect();
    if (loop_) {
        Pulse().pa_threaded_mainloop_stop(loop_);
        Pulse().pa_threaded_mainloop_free(loop_);
    }
}

std::shared_ptr<PulseConnection> PulseConnection::shared() {
    // A function-local static, created once on first use, so every caller shares the same
    // connection.
    static std::shared_ptr<PulseConnection> connection = std::make_shared<PulseConnection>();
    return connection;
}

bool PulseConnection::serverAnswers() {
    // With no possible server, libpulse is never mapped. Otherwise the shared connection is
    // connected, which leaves it ready for the streams that follow.
    if (!serverMayListen()) return false;
    std::string error;
    return shared()->connect(error);
}

// With no loop there is nothing to lock, and the context is then null as well.
PulseConnection::LoopLock::LoopLock(PulseConnection& c) : loop_(c.loop_) {
    if (loop_) Pulse().pa_threaded_mainloop_lock(loop_);
}

PulseConnection::LoopLock::~LoopLock() {
    if (loop_) Pulse().pa_threaded_mainloop_unlock(loop_);
}

// Runs on the loop thread for every context state change, waking connect's wait and any stream
// wait.
void PulseConnection::contextState(pa_context*, void* self) {
    static_cast<PulseConnection*>(self)->wakeLoopWaiters();
}

void PulseConnection::wakeLoopWaiters() {
    if (loop_) Pulse().pa_threaded_mainloop_signal(loop_, 0);
}

bool PulseConnection::readyLocked() const {
    return context_ && Pulse().pa_context_get_state(context_) == PA_CONTEXT_READY;
}

bool PulseConnection::connected() const {
    std::lock_guard guard(connectMutex_);
    if (!loop_) return false;
    Pulse().pa_threaded_mainloop_lock(loop_);
    bool ready = readyLocked();
    Pulse().pa_threaded_mainloop_unlock(loop_);
    return ready;
}

uint64_t PulseConnection::generation() const {
    std::lock_guard guard(connectMutex_);
    return generation_;
}

void PulseConnection::waitLocked() {
    // Returns without waiting on a context that is not ready, so a caller polling stream state
    // cannot block forever once the server is gone; the caller then sees readyLocked fail.
    if (!readyLocked()) return;
    Pulse().pa_threaded_mainloop_wait(loop_);
}

bool PulseConnection::finishLocked(pa_operation* op) {
    if (!op) return false;
    // Waits while the operation runs and the context stays ready. Success needs both DONE and a
    // context still ready; a non-null operation is released on every path.
    while (Pulse().pa_operation_get_state(op) == PA_OPERATION_RUNNING && readyLocked())
        Pulse().pa_threaded_mainloop_wait(loop_);
    bool done = Pulse().pa_operation_get_state(op) == PA_OPERATION_DONE;
    Pulse().pa_operation_unref(op);
    return done && readyLocked();
}

std::string PulseConnection::errorTextLocked() const {
    return context_ ? Pulse().pa_strerror(Pulse().pa_context_errno(context_)) : "not connected";
}

bool PulseConnection::connect(std::string& error) {
    // connectMutex_ orders connect, disconnect, connected and generation against each other, while
    // the loop lock guards the libpulse objects themselves.
    std::lock_guard guard(connectMutex_);
    if (!LoadPulseApi()) {
        error = "cannot load pulseaudio.so, the sound server's library";
        return false;
    }
    if (!loop_) {
        loop_ = Pulse().pa_threaded_mainloop_new();
        if (loop_) Pulse().pa_threaded_mainloop_set_name(loop_, "pd-sound-server");
        // A loop that was created but could not start is freed, so the next connect tries afresh.
        if (!loop_ || Pulse().pa_threaded_mainloop_start(loop_) < 0) {
            if (loop_) Pulse().pa_threaded_mainloop_free(loop_);
            loop_ = nullptr;
            error = "cannot start the sound server connection's thread";
            return false;
        }
    }
    Pulse().pa_threaded_mainloop_lock(loop_);
    if (readyLocked()) {
        Pulse().pa_threaded_mainloop_unlock(loop_);
        return true;
    }
    // A context that exists but is not ready is detached from its callback and dropped before a
    // new one is made.
    if (context_) {
        // The server went away (or refused): start over with a new context.
        Pulse().pa_context_set_state_callback(context_, nullptr, nullptr);
        Pulse().pa_context_disconnect(context_);
        Pulse().pa_context_unref(context_);
        context_ = nullptr;
    }
    pa_mainloop_api* api = Pulse().pa_threaded_mainloop_get_api(loop_);
    pa_proplist* props = Pulse().pa_proplist_new();
    Pulse().pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Pocketdeck");
    Pulse().pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "pocketdeck");
    Pulse().pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "music");
    context_ = Pulse().pa_context_new_with_proplist(api, "Pocketdeck", props);
    Pulse().pa_proplist_free(props);
    if (!context_) {
        Pulse().pa_threaded_mainloop_unlock(loop_);
        error = "cannot create a sound server connection";
        return false;
    }
    // The generation rises for each new context, even one that then fails to connect.
    ++generation_;
    Pulse().pa_context_set_state_callback(context_, &PulseConnection::contextState, this);
    // PA_CONTEXT_NOAUTOSPAWN keeps libpulse from starting a server when none runs. An empty
    // server_ means the default address.
    bool ok = Pulse().pa_context_connect(context_, server_.empty() ? nullptr : server_.c_str(),
                                 PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    // A timer wakes the wait below when the server takes too long to answer.
    pa_time_event* timer = Pulse().pa_context_rttime_new(
        context_,
        Pulse().pa_rtclock_now() +
            std::chrono::duration_cast<std::chrono::microseconds>(kConnectTimeout).count(),
        &wakeAll, loop_);
    // The timer only wakes the wait; this deadline decides that two seconds have passed, and it
    // still applies if the timer could not be created.
    auto deadline = std::chrono::steady_clock::now() + kConnectTimeout;
    while (ok) {
        pa_context_state_t state = Pulse().pa_context_get_state(context_);
        if (state == PA_CONTEXT_READY) break;
        if (!PA_CONTEXT_IS_GOOD(state) || std::chrono::steady_clock::now() >= deadline) {
            ok = false;
            break;
        }
        Pulse().pa_threaded_mainloop_wait(loop_);
    }
    if (timer) api->time_free(timer);
    // The error text is read before the context is dropped. With context_ null, readyLocked fails
    // and the next connect starts over.
    if (!ok) {
        error = "cannot connect to the sound server: " + errorTextLocked();
        Pulse().pa_context_set_state_callback(context_, nullptr, nullptr);
        Pulse().pa_context_disconnect(context_);
        Pulse().pa_context_unref(context_);
        context_ = nullptr;
    }
    Pulse().pa_threaded_mainloop_unlock(loop_);
    return ok;
}

void PulseConnection::disconnect() {
    std::lock_guard guard(connectMutex_);
    // Only the context goes; the loop thread keeps running for a later connect.
    if (!loop_ || !context_) return;
    Pulse().pa_threaded_mainloop_lock(loop_);
    Pulse().pa_context_set_state_callback(context_, nullptr, nullptr);
    Pulse().pa_context_disconnect(context_);
    Pulse().pa_context_unref(context_);
    context_ = nullptr;
    Pulse().pa_threaded_mainloop_unlock(loop_);
}

}  // namespace pd
