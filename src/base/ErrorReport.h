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

// String id with its placeholder %1 replaced by the whole text (no cut).
std::string FormatWithText(int id, const std::string& text);

// The user's text for an error number: the string of its message id (10045, 10044, 10007,
// 10040) or the system's own text.
std::string SystemErrorMessage(int err);

// A write below one of the program's working folders failed with err: a full disk shows
// 10900 naming the folder (not the card's 10040); any other error 10902 naming the folder,
// followed by the system's text. One message.
void ReportWorkingFolderError(int err, const std::string& folder);

// Shows a literal text (the few messages that are not in the string table) with the error icon.
void ReportText(const std::string& text);

}  // namespace pd
