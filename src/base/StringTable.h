#pragma once
#include <string>

namespace pd {

// The program's texts by message id (the string table of the resource module).
// Contract: text(id) returns the UTF-8 text of that id, or an empty string when the id is
// missing. Never fails otherwise. Safe to call from any thread once installed.
class StringTable {
public:
    virtual ~StringTable() = default;
    virtual std::string text(int id) const = 0;
};

}  // namespace pd
