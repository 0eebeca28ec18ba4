#pragma once
#include <string>

namespace pd {

// The standard error boxes, shown through the message port with the error icon.
// Contract: user-interface thread.

// id != 0: shows string id. id == 0: reports the current errno: its message id
// (10045, 10044, 10007, 10040) or, for any other error, the system's own text.
void ReportError(int id);
// The same for an explicit error number (id 0 only).
void ReportSystemError(int err);

// String id with its placeholder %1 replaced by text, cut to n bytes + "..." where n is the
// value of string 10211 (50 when missing, 0 or negative).
std::string FormatWithName(int id, const std::string& text);
void ReportErrorWithName(int id, const std::string& text);

// Shows a literal text (the few messages that are not in the string table) with the error icon.
void ReportText(const std::string& text);

}  // namespace pd
