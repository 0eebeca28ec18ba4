#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

typedef struct pa_threaded_mainloop pa_threaded_mainloop;
typedef struct pa_context pa_context;
typedef struct pa_operation pa_operation;

namespace pd {

// One connection to the desktop's sound server (PulseAudio, or PipeWire's PulseAudio service)
// through libpulse's threaded main loop. The playback, recording and mixer backends share it.
//
// The main loop runs on a thread of its own from the first connect() to the destructor; every
// libpulse call on the context or its streams is made with the loop locked (LoopLock), and
// libpulse's callbacks run on the loop thread with the lock held.
//
// connect() connects when there is no connection or the last one failed (the server went
// away): a new context is made, so the next user after a server restart reconnects. It
// never starts a server (no autospawn) and gives up after about two seconds. generation()
// counts the contexts made, so a stream created on an earlier one can tell it is dead.
//
// Threads: any thread, but never with the loop locked (connect, disconnect, the destructor).
// Failure: connect returns false with a human-readable reason (no server, refused, the
// server's library, pulseaudio.so, cannot be loaded).
class PulseConnection {
public:
    // server: a server address as libpulse takes it ("" = the default: $PULSE_SERVER, the
    // user's runtime folder).
    explicit PulseConnection(std::string server = "");
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    bool connect(std::string& error);
    void disconnect();
    // The context is ready now (no server round trip).
    bool connected() const;
    uint64_t generation() const;

    // The process's shared connection to the default server.
    static std::shared_ptr<PulseConnection> shared();
    // True when a server answers at the default address (connects the shared connection).
    // When nothing can be listening there (no address in the environment, no socket in the
    // runtime folder) it answers no without loading the server's library.
    static bool serverAnswers();

    // Holds the main loop's lock for a scope.
    class LoopLock {
    public:
        explicit LoopLock(PulseConnection& c);
        ~LoopLock();
        LoopLock(const LoopLock&) = delete;
        LoopLock& operator=(const LoopLock&) = delete;

    private:
        pa_threaded_mainloop* loop_;
    };

    // With the loop locked: the context (nullptr when never connected).
    pa_context* context() const { return context_; }
    pa_threaded_mainloop* loop() const { return loop_; }
    // With the loop locked: true while the context is usable.
    bool readyLocked() const;
    // With the loop locked: waits for a callback's signal (wakeLoopWaiters), at most until the
    // context fails.
    void waitLocked();
    // Called from callbacks: wakes waitLocked.
    void wakeLoopWaiters();
    // With the loop locked: waits for op to finish and unrefs it; false when the context
    // failed meanwhile (op may be nullptr: false).
    bool finishLocked(pa_operation* op);
    // The server's error text for the context's last failure.
    std::string errorTextLocked() const;

private:
    static void contextState(pa_context* c, void* self);

    std::string server_;
    mutable std::mutex connectMutex_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    uint64_t generation_ = 0;
};

}  // namespace pd
