// pdres-pack: builds one language's resource module (a ZIP archive) from the sources in
// src/resources and, when given, the rendered artwork.
//
//   pdres-pack --out <file> --lang <en|ja> --source <src/resources> [--art <dir>]
//
// Entries of the module:
//   module.txt              "format 1" and "language <tag>"
//   strings.tsv             "id<TAB>text" lines, escapes \n \t \\, UTF-8
//   dialogs/<id>.json       dialog templates (see dialogs/README.md)
//   menus/<id>.json         menus
//   bitmaps/<name>.png      skin bitmaps by "IDB_S_..." name or by number, and
//   bitmaps/panel<s>/...    the panel bitmaps of each panel style s
//   icons/<number>.png      list icons
// Every entry carries the same fixed time so that equal sources give an equal file.
#include <zip.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "SourceParser.h"

namespace fs = std::filesystem;

namespace {

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw pd::res::SourceError("cannot read " + path.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class Archive {
public:
    explicit Archive(const std::string& path) {
        int err = 0;
        zip_ = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        if (!zip_) throw pd::res::SourceError("cannot create " + path);
    }
    ~Archive() {
        if (zip_) zip_discard(zip_);
    }
    void add(const std::string& name, std::string data, bool compress) {
        if (entries_.count(name)) throw pd::res::SourceError("entry " + name + " given twice");
        // The buffer must outlive zip_close, so the archive keeps every entry's bytes.
        std::string& kept = entries_[name] = std::move(data);
        zip_source_t* src = zip_source_buffer(zip_, kept.data(), kept.size(), 0);
        if (!src) throw pd::res::SourceError("out of memory for " + name);
        zip_int64_t index = zip_file_add(zip_, name.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(src);
            throw pd::res::SourceError(std::string("cannot add ") + name + ": " +
                                       zip_strerror(zip_));
        }
        zip_set_file_compression(zip_, static_cast<zip_uint64_t>(index),
                                 compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 9);
        // 2000-01-01 00:00 local time: a fixed stamp for reproducible modules.
        std::tm stamp{};
        stamp.tm_year = 100;
        stamp.tm_mday = 1;
        zip_file_set_mtime(zip_, static_cast<zip_uint64_t>(index), std::mktime(&stamp), 0);
    }
    void close() {
        if (zip_close(zip_) != 0)
            throw pd::res::SourceError(std::string("cannot write: ") + zip_strerror(zip_));
        zip_ = nullptr;
    }

private:
    zip_t* zip_ = nullptr;
    std::map<std::string, std::string> entries_;
};

std::map<std::string, fs::path> sortedFiles(const fs::path& dir, const std::string& ext,
                                            bool recursive) {
    std::map<std::string, fs::path> files;
    if (!fs::is_directory(dir)) return files;
    auto take = [&](const fs::directory_entry& e) {
        if (e.is_regular_file() && e.path().extension() == ext)
            files[fs::relative(e.path(), dir).generic_string()] = e.path();
    };
    if (recursive) {
        for (const auto& e : fs::recursive_directory_iterator(dir)) take(e);
    } else {
        for (const auto& e : fs::directory_iterator(dir)) take(e);
    }
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> opts;
    for (int i = 1; i + 1 < argc; i += 2) opts[argv[i]] = argv[i + 1];
    if (!opts.count("--out") || !opts.count("--lang") || !opts.count("--source")) {
        std::cerr << "usage: pdres-pack --out <file> --lang <en|ja> --source <dir> [--art <dir>]\n";
        return 2;
    }
    const std::string out = opts["--out"], lang = opts["--lang"];
    const fs::path source = opts["--source"];
    try {
        const std::string tmp = out + ".tmp";
        {
            Archive zip(tmp);
            zip.add("module.txt", "format 1\nlanguage " + lang + "\n", true);
            fs::path stringsFile = source / "strings" / (lang + ".tsv");
            auto table = pd::res::ParseStringTable(readText(stringsFile), stringsFile.string());
            zip.add("strings.tsv", pd::res::WriteStringTable(table), true);
            for (const auto& [rel, path] : sortedFiles(source / "dialogs", ".dlg", false)) {
                int id = 0;
                std::string json = pd::res::DialogToJson(readText(path), path.string(), lang, &id);
                zip.add("dialogs/" + std::to_string(id) + ".json", json, true);
            }
            for (const auto& [rel, path] : sortedFiles(source / "menus", ".menu", false)) {
                int id = 0;
                std::string json = pd::res::MenuToJson(readText(path), path.string(), lang, &id);
                zip.add("menus/" + std::to_string(id) + ".json", json, true);
            }
            if (opts.count("--art")) {
                const fs::path art = opts["--art"];
                for (const char* folder : {"bitmaps", "icons"}) {
                    for (const auto& [rel, path] : sortedFiles(art / folder, ".png", true))
                        zip.add(std::string(folder) + "/" + rel, readText(path), false);
                }
            }
            zip.close();
        }
        fs::rename(tmp, out);
    } catch (const std::exception& e) {
        std::cerr << "pdres-pack: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
