/*
 * Drives playback volume and mute through the ALSA simple-mixer interface. open attaches the card
 * once and keeps the handle; later calls only process pending events. volumeElement and
 * muteElement search once for a fitting element and cache it. Every public call goes through them,
 * so a failed open or search is tried again on the next call.
 */
#include "platform/mixer/AlsaMixer.h"

#include <alsa/asoundlib.h>

#include "platform/sound/AlsaQuiet.h"

namespace pd {

AlsaMixer::AlsaMixer(std::string cardName) : card_(std::move(cardName)) {}

AlsaMixer::~AlsaMixer() {
    if (mixer_) snd_mixer_close(mixer_);
}

bool AlsaMixer::open() {
    if (mixer_) {
        snd_mixer_handle_events(mixer_);  // follow changes made elsewhere
        return true;
    }
    SilenceAlsaErrors();
    snd_mixer_t* m = nullptr;
    if (snd_mixer_open(&m, 0) < 0) return false;
    // Each step needs the one before; a failure closes the half-built handle so mixer_ stays null
    // and the next call starts over.
    if (snd_mixer_attach(m, card_.c_str()) < 0 || snd_mixer_selem_register(m, nullptr, nullptr) < 0 ||
        snd_mixer_load(m) < 0) {
        snd_mixer_close(m);
        return false;
    }
    mixer_ = m;
    return true;
}

snd_mixer_elem_t* AlsaMixer::findElement(bool wantSwitch) {
    auto fits = [&](snd_mixer_elem_t* e) {
        if (!snd_mixer_selem_is_active(e)) return false;
        return wantSwitch ? snd_mixer_selem_has_playback_switch(e) != 0
                          : snd_mixer_selem_has_playback_volume(e) != 0;
    };
    // "Master" at index 0 is preferred, then "PCM" at index 0, and only then any active element
    // with the wanted control, in mixer order; volume and mute may therefore come from different
    // elements.
    for (const char* name : {"Master", "PCM"}) {
        for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer_); e; e = snd_mixer_elem_next(e)) {
            if (snd_mixer_selem_get_index(e) == 0 &&
                std::string(snd_mixer_selem_get_name(e)) == name && fits(e))
                return e;
        }
    }
    for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer_); e; e = snd_mixer_elem_next(e)) {
        if (fits(e)) return e;
    }
    return nullptr;
}

snd_mixer_elem_t* AlsaMixer::volumeElement() {
    if (!open()) return nullptr;
    // Cached after the first success; a null result is searched again next time.
    if (!volumeElem_) volumeElem_ = findElement(false);
    return volumeElem_;
}

snd_mixer_elem_t* AlsaMixer::muteElement() {
    if (!open()) return nullptr;
    if (!muteElem_) muteElem_ = findElement(true);
    return muteElem_;
}

bool AlsaMixer::volumeRange(int64_t& minimum, int64_t& maximum) {
    snd_mixer_elem_t* e = volumeElement();
    long lo = 0, hi = 0;
    // A range whose minimum is not below its maximum counts as no usable volume.
    if (!e || snd_mixer_selem_get_playback_volume_range(e, &lo, &hi) < 0 || lo >= hi) return false;
    minimum = lo;
    maximum = hi;
    return true;
}

bool AlsaMixer::volume(int64_t& raw) {
    snd_mixer_elem_t* e = volumeElement();
    long v = 0;
    // Only the front-left channel is read, while setVolume writes every channel.
    if (!e || snd_mixer_selem_get_playback_volume(e, SND_MIXER_SCHN_FRONT_LEFT, &v) < 0)
        return false;
    raw = v;
    return true;
}

bool AlsaMixer::setVolume(int64_t raw) {
    snd_mixer_elem_t* e = volumeElement();
    return e && snd_mixer_selem_set_playback_volume_all(e, static_cast<long>(raw)) >= 0;
}

bool AlsaMixer::mute(bool& muted) {
    snd_mixer_elem_t* e = muteElement();
    int on = 1;
    if (!e || snd_mixer_selem_get_playback_switch(e, SND_MIXER_SCHN_FRONT_LEFT, &on) < 0)
        return false;
    // The playback switch is on while sound plays, so 0 means muted.
    muted = on == 0;
    return true;
}

bool AlsaMixer::setMute(bool muted) {
    snd_mixer_elem_t* e = muteElement();
    return e && snd_mixer_selem_set_playback_switch_all(e, muted ? 0 : 1) >= 0;
}

std::string AlsaMixer::volumeElementName() {
    snd_mixer_elem_t* e = volumeElement();
    return e ? snd_mixer_selem_get_name(e) : "";
}

}  // namespace pd
