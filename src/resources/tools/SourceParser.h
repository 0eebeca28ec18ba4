#pragma once
// Readers of the resource module's source files (string tables, dialog templates, menus)
// for the build tool that packs the module. Plain C++: the module must build without Qt.
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace pd::res {

// A source error names the file and line; the build stops on the first one.
struct SourceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// id -> UTF-8 text of one string table file ("id<TAB>text", escapes \n \t \\).
// Duplicate ids, malformed lines and invalid UTF-8 are errors.
std::map<int, std::string> ParseStringTable(const std::string& fileText,
                                            const std::string& fileName);

// The module's own form of a string table: sorted "id<TAB>text" lines with the same escapes.
std::string WriteStringTable(const std::map<int, std::string>& table);

// One dialog template or menu source file, resolved for one language ("en", "ja") and
// written as the module's JSON entry. Returns the template or menu number in *id.
std::string DialogToJson(const std::string& fileText, const std::string& fileName,
                         const std::string& language, int* id);
std::string MenuToJson(const std::string& fileText, const std::string& fileName,
                       const std::string& language, int* id);

// True when text is well-formed UTF-8.
bool IsValidUtf8(const std::string& text);

}  // namespace pd::res
