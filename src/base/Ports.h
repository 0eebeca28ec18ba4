#pragma once
#include "base/MessagePort.h"
#include "base/StringTable.h"

namespace pd {

// The ports through which the core reaches the user. The GUI, the CLI and the tests install
// their own at start-up; until then the defaults apply: messages go to standard error and get
// the refusing answer, and every string is empty.
// Contract: install on the user-interface thread before the core runs; the caller keeps the
// object alive while it is installed. Passing nullptr restores the default.
MessagePort& messages();
void setMessagePort(MessagePort* port);

const StringTable& strings();
void setStringTable(const StringTable* table);

// Shorthand: the text of a message id from the installed string table.
std::string loadString(int id);

}  // namespace pd
