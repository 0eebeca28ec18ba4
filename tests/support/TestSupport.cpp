/*
 * Shared test helpers: a private working folder for the whole process, shell command running and
 * quoting, recording fakes for the message port and string table, ScopedPorts that installs those
 * fakes and restores language and kana mode, and temporary directories. It also provides
 * whole-file byte reading and writing, plus snapshots of a directory tree for comparing before and
 * after an operation.
 */
#include "support/TestSupport.h"

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>

#include <fstream>
#include <iterator>

#include "platform/FileTree.h"

namespace pd::test {
namespace {

// Each test process gets working folders of its own: ctest runs tests as parallel processes,
// and the working folders (copy safety, delete and undo backups, unpacking) are cleared when an
// operation starts. Tools started by a test inherit the same private folder.
struct PrivateWorkingRoot {
    PrivateWorkingRoot() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "pd-run-XXXXXX").string();
        // If mkdtemp fails, path stays empty and the environment is left as it was.
        if (char* dir = ::mkdtemp(tmpl.data())) {
            path = dir;
            ::setenv("XDG_RUNTIME_DIR", dir, 1);
        }
    }
    ~PrivateWorkingRoot() {
        if (!path.empty()) removeTree(path);
    }
    std::string path;
};
// A namespace-scope object, so it is built before any test runs and its folder is removed at
// process exit.
PrivateWorkingRoot workingRoot;

}  // namespace

CommandResult runCommand(const std::string& shellCommand) {
    CommandResult result{-1, {}};
    FILE* pipe = ::popen(shellCommand.c_str(), "r");
    if (!pipe) return result;
    // Only the command's standard output is read, up to end of file.
    char buf[4096];
    while (size_t got = std::fread(buf, 1, sizeof buf, pipe)) result.out.append(buf, got);
    int status = ::pclose(pipe);
    // The status is -1 when the shell did not exit normally, for example after a signal, and also
    // when popen failed.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string shellQuoted(const std::string& word) {
    std::string out = "'";
    for (char c : word) {
        // Closes the quote, adds an escaped quote, then reopens, so it's becomes 'it'\''s'.
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

int RecordingMessagePort::showMessage(const std::string& text, unsigned flags) {
    shown.push_back({text, flags});
    // Queued answers are used in order, and once they run out every call gets defaultAnswer.
    if (answers_.empty()) return defaultAnswer;
    int answer = answers_.front();
    answers_.pop_front();
    return answer;
}

std::vector<std::string> RecordingMessagePort::texts() const {
    std::vector<std::string> out;
    for (const auto& s : shown) out.push_back(s.text);
    return out;
}

std::string FakeStringTable::text(int id) const {
    // Removed ids win over set texts. An unknown id echoes as MSG plus the id only when echoing is
    // on, and gives an empty string otherwise.
    if (removed_.count(id)) return {};
    auto it = texts_.find(id);
    if (it != texts_.end()) return it->second;
    return echoIds_ ? "MSG" + std::to_string(id) : std::string();
}

// Saves the global language and kana mode so that the destructor can restore them after the test
// changes them.
ScopedPorts::ScopedPorts() : savedLanguage_(languageCode()), savedKana_(kanaMode()) {
    setMessagePort(&messages);
    setStringTable(&strings);
    setLanguageCode(1);
    setKanaMode(1);
}

ScopedPorts::~ScopedPorts() {
    setMessagePort(nullptr);
    setStringTable(nullptr);
    setLanguageCode(savedLanguage_);
    setKanaMode(savedKana_);
}

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "pdtest-XXXXXX").string();
    char* made = ::mkdtemp(tmpl.data());
    // If mkdtemp fails, the template itself is used. The trailing '/' lets callers append names
    // directly.
    path_ = std::string(made ? made : tmpl.c_str()) + "/";
}

TempDir::~TempDir() { removeTree(path_); }

std::vector<unsigned char> readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFileBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::map<std::string, std::vector<unsigned char>> treeFiles(const std::string& root) {
    std::map<std::string, std::vector<unsigned char>> files;
    std::error_code ec;
    // An iteration error ends the walk quietly and returns what was collected so far.
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // The store's lock file holds no store content: a write takes it, changing nothing.
        if (it->is_regular_file(ec) && it->path().filename() != ".pocketdeck-lock")
            files[std::filesystem::relative(it->path(), root).string()] =
                readFileBytes(it->path().string());
    }
    return files;
}

}  // namespace pd::test
