#pragma once
#include <string>

namespace pd {

// Maps a system error (errno value) to the message id that reports it: EACCES/EPERM 10045,
// EROFS 10044, ENOMEDIUM/ENODEV/ENXIO 10007, ENOSPC/EDQUOT 10040; 0 for any other error,
// which is reported by the system's own text (SystemErrorText).
int MessageIdForError(int err);
std::string SystemErrorText(int err);

}  // namespace pd
