#pragma once
#include "audio/PcmDecoder.h"

namespace pd {

// The decoder the program plays through: the application-wide DecoderService.
// Contract: as PcmDecoder.
PcmDecoder& ProgramDecoder();

}  // namespace pd
