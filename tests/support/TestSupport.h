#pragma once
// Fakes of the core's ports and small fixtures shared by every test program.
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/Language.h"
#include "base/Ports.h"

namespace pd::test {

// Records every message and answers from a script (then with a default answer).
class RecordingMessagePort : public MessagePort {
public:
    struct Shown {
        std::string text;
        unsigned flags;
    };
    int showMessage(const std::string& text, unsigned flags) override;

    void scriptAnswers(std::vector<int> answers) { answers_.assign(answers.begin(), answers.end()); }
    int defaultAnswer = IdOk;
    std::vector<Shown> shown;
    // Texts only, for compact assertions.
    std::vector<std::string> texts() const;

private:
    std::deque<int> answers_;
};

// A string table in memory. By default every id i reads "MSG<i>" unless set otherwise, so
// tests can see which message was shown; use clear() for a table with no strings at all.
class FakeStringTable : public StringTable {
public:
    std::string text(int id) const override;
    void set(int id, std::string text) {
        removed_.erase(id);
        texts_[id] = std::move(text);
    }
    void remove(int id) { removed_[id] = true; }
    void clear() { echoIds_ = false; texts_.clear(); }

private:
    bool echoIds_ = true;
    std::map<int, std::string> texts_;
    std::map<int, bool> removed_;
};

// Installs fresh fakes for the life of a test and restores the defaults and the language
// settings afterwards.
class ScopedPorts {
public:
    ScopedPorts();
    ~ScopedPorts();
    RecordingMessagePort messages;
    FakeStringTable strings;

private:
    int savedLanguage_;
    int savedKana_;
};

// A fresh folder removed with everything in it at the end of the test. path() ends in '/'.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& rel) const { return path_ + rel; }

private:
    std::string path_;
};

// Runs a shell command and captures its standard output; status is the exit code, -1 when
// it did not exit normally.
struct CommandResult {
    int status;
    std::string out;
};
CommandResult runCommand(const std::string& shellCommand);
// A word for the shell, single-quoted.
std::string shellQuoted(const std::string& word);

std::vector<unsigned char> readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::vector<unsigned char>& bytes);

// Every regular file below root (ending in '/'), but the store's lock file: its path relative
// to root -> its bytes. Two equal maps mean a byte-identical tree.
std::map<std::string, std::vector<unsigned char>> treeFiles(const std::string& root);

}  // namespace pd::test
