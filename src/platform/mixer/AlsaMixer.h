#pragma once
#include <string>

#include "platform/mixer/MixerDevice.h"

typedef struct _snd_mixer snd_mixer_t;
typedef struct _snd_mixer_elem snd_mixer_elem_t;

namespace pd {

// The mixer layer over the ALSA simple mixer of a control device ("default" unless told).
// The volume control is the playback volume of the element "Master", else "PCM", else the
// first element that has one; the mute is the playback switch found the same way (switch off
// = muted). The mixer is opened on the first call that needs it and kept open; while it
// cannot be opened, or an element is missing, every call fails and the next one tries again.
// Changes made by other programs are picked up before every reading.
class AlsaMixer : public MixerDevice {
public:
    explicit AlsaMixer(std::string cardName = "default");
    ~AlsaMixer() override;

    bool volumeRange(int64_t& minimum, int64_t& maximum) override;
    bool volume(int64_t& raw) override;
    bool setVolume(int64_t raw) override;
    bool mute(bool& muted) override;
    bool setMute(bool muted) override;

    // The name of the element that carries the volume ("" when none was found).
    std::string volumeElementName();

private:
    bool open();
    snd_mixer_elem_t* findElement(bool wantSwitch);
    snd_mixer_elem_t* volumeElement();
    snd_mixer_elem_t* muteElement();

    std::string card_;
    snd_mixer_t* mixer_ = nullptr;
    snd_mixer_elem_t* volumeElem_ = nullptr;
    snd_mixer_elem_t* muteElem_ = nullptr;
};

}  // namespace pd
