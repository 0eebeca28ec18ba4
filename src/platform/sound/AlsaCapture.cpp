/*
 * Records mono 16-bit samples from an ALSA capture device made by MakeAlsaCapture. open closes any
 * earlier stream, opens the PCM in blocking mode, asks for the rate with about 100 ms of device
 * buffer and starts it. read waits up to 200 ms for data and returns the frames read, 0 when none
 * came, or -1 with error_ set.
 */
#include <alsa/asoundlib.h>

#include "platform/sound/AlsaQuiet.h"
#include "platform/sound/SoundCapture.h"

namespace pd {
namespace {

constexpr unsigned kLatencyUs = 100000;  // the device's buffer: 100 ms
constexpr int kWaitMs = 200;

class AlsaCapture : public SoundCapture {
public:
    explicit AlsaCapture(std::string device) : device_(std::move(device)) {}
    ~AlsaCapture() override { close(); }

    bool open(int sampleRate) override {
        close();
        SilenceAlsaErrors();
        int err = snd_pcm_open(&pcm_, device_.c_str(), SND_PCM_STREAM_CAPTURE, 0);
        if (err < 0) {
            pcm_ = nullptr;
            error_ = "cannot open the capture device " + device_ + ": " + snd_strerror(err);
            return false;
        }
        // soft_resample is 1, so ALSA converts the rate when the device does not offer it.
        err = snd_pcm_set_params(pcm_, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                                 static_cast<unsigned>(sampleRate), 1, kLatencyUs);
        if (err >= 0) err = snd_pcm_start(pcm_);
        if (err < 0) {
            error_ = "the capture device " + device_ + " refuses mono 16-bit at " +
                     std::to_string(sampleRate) + " Hz: " + snd_strerror(err);
            close();
            return false;
        }
        return true;
    }

    long read(int16_t* samples, size_t count) override {
        if (!pcm_) return -1;
        // At most three recoveries per call; after the third the call returns 0 rather than
        // failing, so the caller simply reads again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            const int ready = snd_pcm_wait(pcm_, kWaitMs);
            if (ready == 0) return 0;
            const snd_pcm_sframes_t got = ready < 0 ? ready : snd_pcm_readi(pcm_, samples, count);
            if (got >= 0) return static_cast<long>(got);
            if (got == -EAGAIN) return 0;
            // An overrun (the worker was late) loses a little audio, not the recording.
            if ((got == -EPIPE || got == -ESTRPIPE || got == -EINTR) &&
                snd_pcm_recover(pcm_, static_cast<int>(got), 1) == 0) {
                // The stream is started again after recovery so that the next wait can see data.
                snd_pcm_start(pcm_);
                continue;
            }
            error_ = "the capture device failed: " + std::string(snd_strerror(static_cast<int>(got)));
            return -1;
        }
        return 0;
    }

    void close() override {
        if (pcm_) {
            snd_pcm_drop(pcm_);
            snd_pcm_close(pcm_);
            pcm_ = nullptr;
        }
    }

private:
    std::string device_;
    snd_pcm_t* pcm_ = nullptr;
};

}  // namespace

std::unique_ptr<SoundCapture> MakeAlsaCapture(const std::string& device) {
    return std::make_unique<AlsaCapture>(device);
}

}  // namespace pd
