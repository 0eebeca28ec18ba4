#include "base/SystemError.h"

#include <cerrno>
#include <cstring>

namespace pd {

int MessageIdForError(int err) {
    switch (err) {
        case EACCES:
        case EPERM:
            return 10045;
        case EROFS:
            return 10044;
        case ENOMEDIUM:
        case ENODEV:
        case ENXIO:
            return 10007;
        case ENOSPC:
        case EDQUOT:
            return 10040;
        default:
            return 0;
    }
}

std::string SystemErrorText(int err) {
    char buf[256];
    // GNU strerror_r returns the text, which may or may not be in buf.
    return std::string(strerror_r(err, buf, sizeof buf));
}

}  // namespace pd
