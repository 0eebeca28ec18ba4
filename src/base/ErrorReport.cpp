#include "base/ErrorReport.h"

#include <cerrno>
#include <cstdlib>

#include "base/Ports.h"
#include "base/SystemError.h"

namespace pd {

void ReportError(int id) {
    if (id != 0) {
        messages().showMessage(loadString(id), box::Ok | box::IconError);
        return;
    }
    ReportSystemError(errno);
}

void ReportSystemError(int err) {
    int id = MessageIdForError(err);
    std::string text = id ? loadString(id) : SystemErrorText(err);
    messages().showMessage(text, box::Ok | box::IconError);
}

std::string FormatWithName(int id, const std::string& text) {
    long limit = std::strtol(loadString(10211).c_str(), nullptr, 10);
    if (limit <= 0) limit = 50;
    std::string shown = text;
    if (shown.size() > static_cast<size_t>(limit)) {
        shown.resize(static_cast<size_t>(limit));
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
