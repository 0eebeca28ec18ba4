#pragma once
// The power-cut simulator: records the file operations of a change to a store (fileops) and
// rebuilds, from the record, the states a power cut at any point of it could leave on the
// disk, in the manner of SQLite's crash-test file layer:
//  - file contents: what was last synced is on the disk; writes after it may be lost
//    (Dropped), all there (Kept) or there only in part, the last one cut short (Torn);
//  - names (creations, renames, removals): what a sync of the folder made durable is there;
//    later ones may all be lost, all be there, or be there but for any one of them.
// A state is a tree of files below the store root, written back with writeTree.
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "platform/FileOps.h"

namespace pd::test {

class PowerCut {
public:
    using Tree = std::map<std::string, std::vector<unsigned char>>;  // path below root -> bytes

    enum class Data { Dropped, Kept, Torn };
    struct Names {
        enum Kind { AllLost, AllKept, AllButOne } kind = AllKept;
        size_t lost = 0;  // for AllButOne: the index among the names not yet synced
    };
    struct State {
        size_t prefix;  // operations that happened before the cut
        Data data;
        Names names;
        Tree tree;
    };

    // root: the store root, ending in '/'. Recording starts at once (the tree as it is now is
    // the state before the change) and ends with stop() or the object.
    explicit PowerCut(const std::string& root);
    ~PowerCut();
    void stop();

    const std::vector<fileops::Op>& ops() const { return ops_; }
    const Tree& before() const { return before_; }

    // Every state a cut after the first prefix operations can leave (one per kind of loss,
    // without duplicates).
    std::vector<State> statesAt(size_t prefix) const;
    // The prefixes worth cutting at: every one when there are at most limit operations, else
    // limit of them spread evenly, always with the first and the last (deterministic).
    std::vector<size_t> prefixes(size_t limit) const;

    // Puts tree in place of everything below root but the store's lock file.
    static void writeTree(const std::string& root, const Tree& tree);

private:
    std::string root_;
    Tree before_;
    std::vector<fileops::Op> ops_;
    bool recording_ = false;
};

// The tracks of a store in play order, each as its folder, title, record sizes and the bytes
// of its voice files in chain order (a file missing or cut short shows).
std::vector<std::string> trackKeys(const std::string& root);

}  // namespace pd::test
