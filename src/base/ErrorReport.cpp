/*
 * Builds error texts from the string table and shows them through the message port with an OK
 * button and the error icon. An error number maps to a message id when MessageIdForError gives
 * one, otherwise to the system's own text.
 */
#include "base/ErrorReport.h"

#include <cerrno>
#include <cstdlib>

#include "base/CodePage.h"
#include "base/Ports.h"
#include "base/SystemError.h"

namespace pd {

void ReportError(int id) {
    if (id != 0) {
        messages().showMessage(loadString(id), box::Ok | box::IconError);
        return;
    }
    // id 0 means the cause of the caller's failure is left in errno.
    ReportSystemError(errno);
}

std::string SystemErrorMessage(int err) {
    int id = MessageIdForError(err);
    return id ? loadString(id) : SystemErrorText(err);
}

void ReportSystemError(int err) {
    messages().showMessage(SystemErrorMessage(err), box::Ok | box::IconError);
}

std::string FormatWithText(int id, const std::string& text) {
    std::string out = loadString(id);
    size_t at = out.find("%1");
    // Only the first %1 is replaced; a string without one is shown as loaded.
    if (at != std::string::npos) out.replace(at, 2, text);
    return out;
}

void ReportWorkingFolderError(int err, const std::string& folder) {
    // A full disk or exhausted quota (ENOSPC, EDQUOT) gets the folder message without the system's
    // text.
    std::string text;
    if (err == ENOSPC || err == EDQUOT)
        text = FormatWithText(10900, folder);
    else
        text = FormatWithText(10902, folder) + "\n" + SystemErrorText(err);
    messages().showMessage(text, box::Ok | box::IconError);
}

std::string FormatWithName(int id, const std::string& text) {
    long limit = std::strtol(loadString(10211).c_str(), nullptr, 10);
    if (limit <= 0) limit = 50;
    std::string shown = text;
    if (shown.size() > static_cast<size_t>(limit)) {
        // The cut falls on a character boundary: with limit 50, a 60-byte name keeps at most 50
        // bytes and then gets "...".
        shown.resize(Utf8PrefixLength(shown, static_cast<size_t>(limit)));  // whole characters
        shown += "...";
    }
    std::string out = loadString(id);
    size_t at = out.find("%1");
    if (at != std::string::npos) out.replace(at, 2, shown);
    return out;
}

void ReportErrorWithName(int id, const std::string& text) {
    messages().showMessage(FormatWithName(id, text), box::Ok | box::IconError);
}

void ReportText(const std::string& text) { messages().showMessage(text, box::Ok | box::IconError); }

}  // namespace pd
