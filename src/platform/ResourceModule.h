#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/StringTable.h"

namespace pd {

// The program's resource module: one data file per language beside the executable
// ("PocketdeckRes.en.zip", "PocketdeckRes.ja.zip"), a ZIP archive built from src/resources:
//   strings.tsv           the string table, "id<TAB>text" lines (escapes \n \t \\), UTF-8
//   dialogs/<id>.json     dialog templates (controls by id, kind, geometry, text)
//   menus/<id>.json       menus
//   bitmaps/<name>.png    bitmaps by "IDB_S_..." name or by number; bitmaps/panel<s>/ holds
//                         the panel bitmaps of panel style s
//   icons/<id>.png        list icons
// The module is read completely when it is opened and no file stays open afterwards, so
// every const operation is safe from any thread. Entries are returned as raw bytes; the Qt
// layer decodes JSON and PNG.
class ResourceModule final : public StringTable {
public:
    // Reads the module file. Returns nullptr when it is missing, not a ZIP archive, or has
    // no readable string table; *error (when given) then says why.
    static std::unique_ptr<ResourceModule> open(const std::string& path,
                                                std::string* error = nullptr);

    // The UTF-8 text of a string id; empty when the id is missing.
    std::string text(int id) const override;
    bool hasString(int id) const { return strings_.count(id) > 0; }

    // Raw entry bytes; empty when the entry is missing.
    std::vector<unsigned char> entry(const std::string& name) const;
    std::vector<unsigned char> dialogTemplate(int id) const;           // JSON
    std::vector<unsigned char> menu(int id) const;                     // JSON
    std::vector<unsigned char> bitmap(const std::string& name) const;  // PNG
    std::vector<unsigned char> bitmap(int id) const;                   // PNG
    std::vector<unsigned char> icon(int id) const;                     // PNG
    // A panel bitmap for one panel style: the style's own image when the module has one,
    // else the plain bitmap of that name.
    std::vector<unsigned char> panelBitmap(const std::string& name, int panelStyle) const;

    // "en", "ja": the language the module was built for ("" when it does not say).
    const std::string& language() const { return language_; }

    // Parses the module's string table text; malformed lines are skipped.
    static std::map<int, std::string> parseStrings(const std::string& text);

private:
    ResourceModule() = default;
    std::map<std::string, std::vector<unsigned char>> entries_;
    std::map<int, std::string> strings_;
    std::string language_;
};

// The message shown (literally, outside the string table) when no module can be loaded.
inline constexpr const char* kResourceModuleMissing =
    "Can't load resource DLL.(QX2_PocketdeckRes.DLL)";

// "PocketdeckRes.<language>.zip".
std::string ResourceModuleFileName(const std::string& language);

// The module language for the user's locale settings, in POSIX order of precedence
// (LC_ALL, then LC_MESSAGES, then LANG; the first one set and non-empty decides): "ja" when
// that value starts with "ja", else "en".
std::string PreferredModuleLanguage(const char* lcAll, const char* lcMessages, const char* lang);

// The module language the environment asks for: PreferredModuleLanguage of $LC_ALL,
// $LC_MESSAGES and $LANG. Reads the environment: not while another thread may change it.
std::string EnvironmentModuleLanguage();

// Opens the module beside the program: the user's language (from the environment) when
// its module file exists, else the English one. nullptr when none can be read.
// folder ends in '/'; the default is the executable's folder.
std::unique_ptr<ResourceModule> LoadResourceModule(const std::string& folder = "");
// The same for a language already chosen ("en" or "ja"). It leaves the environment alone, so
// any thread may call it (the player reads its module while the display connection is made).
std::unique_ptr<ResourceModule> LoadResourceModuleIn(const std::string& language,
                                                     const std::string& folder = "");

// The module in use by the program. installResourceModule also makes it the core's string
// table (nullptr uninstalls both). Contract: install on the user-interface thread before
// the windows are built; the caller keeps the module alive while it is installed.
const ResourceModule* installedResourceModule();
void installResourceModule(const ResourceModule* module);

}  // namespace pd
