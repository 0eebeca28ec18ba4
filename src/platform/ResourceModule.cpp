/*
 * Opens a language's resource module by reading its whole ZIP archive into an entry map. It then
 * turns the "strings.tsv" entry into an id-to-text table and takes the language from "module.txt".
 * The accessors only look entries up by paths built from an id or name, so nothing reads the disk
 * after open. LoadResourceModuleIn picks the file for a language and falls back to the English
 * one. installResourceModule publishes a module through a process-wide atomic pointer and the
 * core's string table.
 */
#include "platform/ResourceModule.h"

#include <atomic>
#include <cstdlib>
#include <sstream>

#include "base/Ports.h"
#include "platform/Paths.h"
#include "platform/ZipEntries.h"

namespace pd {
namespace {

// Points at a module the caller owns, not this file.
std::atomic<const ResourceModule*> currentModule{nullptr};

// A backslash before n or t becomes a newline or tab; before any other character the backslash is
// dropped, so two backslashes give one and backslash-q gives q. A lone backslash at the very end
// is kept.
std::string unescape(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char c = s[++i];
            out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

std::map<int, std::string> ResourceModule::parseStrings(const std::string& text) {
    std::map<int, std::string> table;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        size_t tab = line.find('\t');
        if (line.empty() || line[0] == '#' || tab == std::string::npos || tab == 0) continue;
        char* end = nullptr;
        long id = std::strtol(line.c_str(), &end, 10);
        // The id must fill the whole field up to the tab: "12a<TAB>x" stops strtol at 'a' and is
        // skipped, while "105<TAB>Open\nfile" becomes id 105 with a line break in its text. A
        // repeated id keeps the later line.
        if (end != line.c_str() + tab) continue;
        table[static_cast<int>(id)] = unescape(line.substr(tab + 1));
    }
    return table;
}

std::unique_ptr<ResourceModule> ResourceModule::open(const std::string& path, std::string* error) {
    auto setError = [&](const std::string& why) {
        if (error) *error = why;
        return nullptr;
    };
    // Read at every start: by the program's own small reader, so that starting maps no ZIP
    // library.
    std::unique_ptr<ResourceModule> module(new ResourceModule);
    std::string why;
    if (!ReadZipEntries(path, module->entries_, &why)) return setError(why);

    auto strings = module->entries_.find("strings.tsv");
    if (strings == module->entries_.end()) return setError(path + " has no string table");
    module->strings_ = parseStrings(std::string(strings->second.begin(), strings->second.end()));

    auto info = module->entries_.find("module.txt");
    if (info != module->entries_.end()) {
        std::istringstream in(std::string(info->second.begin(), info->second.end()));
        std::string key, value;
        // Reads whitespace-separated key and value pairs; only "language" is used, a later one
        // wins, and a missing module.txt leaves language_ empty.
        while (in >> key >> value) {
            if (key == "language") module->language_ = value;
        }
    }
    return module;
}

std::string ResourceModule::text(int id) const {
    auto it = strings_.find(id);
    return it == strings_.end() ? std::string() : it->second;
}

std::vector<unsigned char> ResourceModule::entry(const std::string& name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? std::vector<unsigned char>() : it->second;
}

std::vector<unsigned char> ResourceModule::dialogTemplate(int id) const {
    return entry("dialogs/" + std::to_string(id) + ".json");
}

std::vector<unsigned char> ResourceModule::menu(int id) const {
    return entry("menus/" + std::to_string(id) + ".json");
}

std::vector<unsigned char> ResourceModule::bitmap(const std::string& name) const {
    // A name holding '/' could reach entries outside bitmaps/, so it yields nothing, as does an
    // empty name.
    if (name.empty() || name.find('/') != std::string::npos) return {};
    return entry("bitmaps/" + name + ".png");
}

std::vector<unsigned char> ResourceModule::bitmap(int id) const {
    return bitmap(std::to_string(id));
}

std::vector<unsigned char> ResourceModule::icon(int id) const {
    return entry("icons/" + std::to_string(id) + ".png");
}

std::vector<unsigned char> ResourceModule::panelBitmap(const std::string& name,
                                                       int panelStyle) const {
    if (name.empty() || name.find('/') != std::string::npos) return {};
    // Style 2 and name "X" first try "bitmaps/panel2/X.png", then fall back to "bitmaps/X.png"
    // through bitmap(name).
    auto own = entries_.find("bitmaps/panel" + std::to_string(panelStyle) + "/" + name + ".png");
    return own != entries_.end() ? own->second : bitmap(name);
}

std::string ResourceModuleFileName(const std::string& language) {
    return "PocketdeckRes." + language + ".zip";
}

std::string PreferredModuleLanguage(const char* lcAll, const char* lcMessages, const char* lang) {
    for (const char* value : {lcAll, lcMessages, lang}) {
        // The first set, non-empty value alone decides, by a prefix test: LC_ALL "C" gives "en"
        // even when LANG is "ja_JP.UTF-8". With LC_ALL and LC_MESSAGES unset or empty, that LANG
        // gives "ja".
        if (value && *value) return std::string(value).rfind("ja", 0) == 0 ? "ja" : "en";
    }
    return "en";
}

std::string EnvironmentModuleLanguage() {
    return PreferredModuleLanguage(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                                   std::getenv("LANG"));
}

std::unique_ptr<ResourceModule> LoadResourceModule(const std::string& folder) {
    return LoadResourceModuleIn(EnvironmentModuleLanguage(), folder);
}

std::unique_ptr<ResourceModule> LoadResourceModuleIn(const std::string& language,
                                                     const std::string& folder) {
    std::string dir = folder.empty() ? ExecutableFolder() : folder;
    EnsureTrailingSeparator(dir);
    // English skips the existence test because it is the fallback; a localized file that exists
    // but fails to open also falls through to English, and the reason is dropped.
    if (language != "en" && PathExists(dir + ResourceModuleFileName(language))) {
        if (auto module = ResourceModule::open(dir + ResourceModuleFileName(language)))
            return module;
    }
    return ResourceModule::open(dir + ResourceModuleFileName("en"));
}

const ResourceModule* installedResourceModule() {
    return currentModule.load();
}

void installResourceModule(const ResourceModule* module) {
    currentModule = module;
    setStringTable(module);
}

}  // namespace pd
