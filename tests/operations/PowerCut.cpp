/*
 * Rebuilds, from a recorded list of file operations, the trees a power cut could leave on the
 * disk. The constructor snapshots the tree below root and starts recording into ops_ through
 * fileops::record, and stop() ends it. replay walks the first prefix operations into a Disk of
 * inodes, durable names and name changes not yet synced. statesAt then combines each choice of
 * lost names with each kind of data loss from contentOf, dropping trees it has already produced.
 * prefixes picks the cut points, writeTree puts a state on disk, and trackKeys sums up a store so
 * two states can be compared.
 */
#include "PowerCut.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "storage/VoiceCard.h"
#include "support/TestSupport.h"

namespace pd::test {
namespace {

using Bytes = std::vector<unsigned char>;

// durable holds the bytes the last sync made lasting. pending holds pointers that must stay valid
// while the inode is used; they point into ops_ or into the static keep list in replay.
struct Inode {
    Bytes durable;
    std::vector<const fileops::Op*> pending;  // writes and size changes since the last sync
};

// One change of names, made durable together (a rename's two halves are one change).
struct NameChange {
    std::string folder;
    std::vector<std::pair<std::string, int>> entries;  // name -> inode, -1 removes
};

// Drops the last '/' and what follows it, so "a/b/c" gives "a/b". A path without '/' comes back
// whole, because substr takes npos as "to the end".
std::string folderOf(const std::string& path) {
    return path.substr(0, path.find_last_of('/'));
}

// A Write copies at most cut bytes to its offset and zero-fills any gap. Writing 4 bytes at offset
// 10 into a 6-byte file gives 14 bytes, with bytes 6..9 zero. Resize sets the size to the offset
// and Truncate to 0. Other kinds are ignored.
void apply(Bytes& bytes, const fileops::Op& op, size_t cut) {
    if (op.kind == fileops::Op::Write) {
        const size_t size = std::min(cut, op.data.size());
        if (bytes.size() < op.offset + size) bytes.resize(op.offset + size, 0);
        std::copy(op.data.begin(), op.data.begin() + static_cast<long>(size),
                  bytes.begin() + static_cast<long>(op.offset));
    } else if (op.kind == fileops::Op::Resize || op.kind == fileops::Op::Truncate) {
        bytes.resize(op.kind == fileops::Op::Truncate ? 0 : op.offset, 0);
    }
}

// Dropped keeps only the synced bytes, and Kept applies every pending op in full. Torn applies the
// first half, rounded up, and cuts the last of those to half its data. With 3 pending ops, two are
// applied and the second gets half its bytes. With 1, that one is halved.
Bytes contentOf(const Inode& inode, PowerCut::Data data) {
    Bytes bytes = inode.durable;
    if (data == PowerCut::Data::Dropped) return bytes;
    size_t count = inode.pending.size();
    if (data == PowerCut::Data::Torn) count = (count + 1) / 2;
    for (size_t i = 0; i < count; ++i) {
        const bool last = data == PowerCut::Data::Torn && i + 1 == count;
        apply(bytes, *inode.pending[i], last ? inode.pending[i]->data.size() / 2 : SIZE_MAX);
    }
    return bytes;
}

// The disk as the first prefix operations leave it: inodes, the durable names and the name
// changes not yet synced.
struct Disk {
    std::vector<Inode> inodes;
    // current is what the names are now. durable is what a SyncFolder has committed.
    std::map<std::string, int> durable, current;
    std::vector<NameChange> unsynced;

    // The path is not stored. The inode's index in inodes is its number.
    int create(const std::string& path, Bytes bytes) {
        inodes.push_back({std::move(bytes), {}});
        return static_cast<int>(inodes.size()) - 1;
    }
    // A change takes effect in current at once. It reaches durable only when a SyncFolder of
    // c.folder comes later.
    void change(NameChange c) {
        for (const auto& [name, inode] : c.entries) {
            if (inode < 0) current.erase(name);
            else current[name] = inode;
        }
        unsynced.push_back(std::move(c));
    }
    Inode* at(const std::string& path) {
        auto it = current.find(path);
        return it == current.end() ? nullptr : &inodes[static_cast<size_t>(it->second)];
    }
};

// Every file of before starts out durable under both maps. A prefix larger than ops.size() just
// replays all of them.
Disk replay(const std::string& root, const PowerCut::Tree& before,
            const std::vector<fileops::Op>& ops, size_t prefix) {
    Disk d;
    for (const auto& [path, bytes] : before) {
        int inode = d.create(root + path, bytes);
        d.durable[root + path] = inode;
        d.current[root + path] = inode;
    }
    auto below = [&root](const std::string& path) { return path.rfind(root, 0) == 0; };
    for (size_t i = 0; i < prefix && i < ops.size(); ++i) {
        const fileops::Op& op = ops[i];
        switch (op.kind) {
            case fileops::Op::Create:
                d.change({folderOf(op.path), {{op.path, d.create(op.path, {})}}});
                break;
            case fileops::Op::Truncate:
            case fileops::Op::Write:
            case fileops::Op::Resize:
                // A data op on a name that is not current is ignored.
                if (Inode* inode = d.at(op.path)) inode->pending.push_back(&op);
                break;
            case fileops::Op::SyncFile:
                if (Inode* inode = d.at(op.path)) {
                    // A file sync makes every pending op lasting, in full.
                    inode->durable = contentOf(*inode, PowerCut::Data::Kept);
                    inode->pending.clear();
                }
                break;
            // A rename inside root moves the existing inode and removes the old name in the same
            // change. From outside root, a new inode gets op.data as a pending write, so its bytes
            // can still be dropped or torn.
            case fileops::Op::Rename: {
                int inode = -1;
                if (below(op.path)) {
                    auto it = d.current.find(op.path);
                    if (it != d.current.end()) inode = it->second;
                } else {
                    // A file moved in from outside the store: its bytes were never synced here.
                    inode = d.create(op.target, {});
                    fileops::Op* write = new fileops::Op{fileops::Op::Write, op.target, {}, 0, op.data};
                    // The static list keeps the made-up write alive after replay returns, so the
                    // pointer pushed into pending stays valid.
                    static std::vector<std::unique_ptr<fileops::Op>> keep;
                    keep.emplace_back(write);
                    d.inodes[static_cast<size_t>(inode)].pending.push_back(write);
                }
                // A rename whose source is not current leaves the names as they are.
                if (inode < 0) break;
                NameChange c{folderOf(op.target), {{op.target, inode}}};
                if (below(op.path)) c.entries.push_back({op.path, -1});
                d.change(std::move(c));
                break;
            }
            case fileops::Op::Unlink:
                d.change({folderOf(op.path), {{op.path, -1}}});
                break;
            case fileops::Op::Mkdir:
                break;  // folders are made as the files in them need them
            // Only changes recorded for exactly this folder are committed, in the order they were
            // made. The rest stay unsynced, in their old order.
            case fileops::Op::SyncFolder: {
                std::vector<NameChange> still;
                for (auto& c : d.unsynced) {
                    if (c.folder != op.path) {
                        still.push_back(std::move(c));
                        continue;
                    }
                    for (const auto& [name, inode] : c.entries) {
                        if (inode < 0) d.durable.erase(name);
                        else d.durable[name] = inode;
                    }
                }
                d.unsynced = std::move(still);
                break;
            }
        }
    }
    return d;
}

}  // namespace

PowerCut::PowerCut(const std::string& root) : root_(root) {
    before_ = treeFiles(root_);
    fileops::record(root_, &ops_);
    recording_ = true;
}

PowerCut::~PowerCut() { stop(); }

void PowerCut::stop() {
    if (!recording_) return;
    fileops::record(root_, nullptr);
    recording_ = false;
}

// n operations give n + 1 cut points, 0..n. When they don't fit in limit, k * n / (limit - 1)
// spreads them from 0 to n. For n = 100 and limit = 5 that is 0, 25, 50, 75, 100. unique then
// drops adjacent repeats.
std::vector<size_t> PowerCut::prefixes(size_t limit) const {
    const size_t n = ops_.size();
    std::vector<size_t> out;
    if (n + 1 <= limit) {
        for (size_t i = 0; i <= n; ++i) out.push_back(i);
        return out;
    }
    for (size_t k = 0; k < limit; ++k) out.push_back(k * n / (limit - 1));
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<PowerCut::State> PowerCut::statesAt(size_t prefix) const {
    const Disk d = replay(root_, before_, ops_, prefix);
    // AllButOne choices are added only when at least two changes are unsynced. With just one,
    // losing all but one is the same as AllLost.
    std::vector<Names> names{{Names::AllLost, 0}, {Names::AllKept, 0}};
    for (size_t i = 0; i < d.unsynced.size() && d.unsynced.size() > 1; ++i)
        names.push_back({Names::AllButOne, i});
    std::vector<State> states;
    std::set<Tree> seen;
    for (const Names& n : names) {
        std::map<std::string, int> table = d.durable;
        if (n.kind != Names::AllLost) {
            for (size_t i = 0; i < d.unsynced.size(); ++i) {
                if (n.kind == Names::AllButOne && i == n.lost) continue;
                for (const auto& [name, inode] : d.unsynced[i].entries) {
                    if (inode < 0) table.erase(name);
                    else table[name] = inode;
                }
            }
        }
        for (Data data : {Data::Dropped, Data::Kept, Data::Torn}) {
            Tree tree;
            for (const auto& [name, inode] : table)
                tree[name.substr(root_.size())] = contentOf(d.inodes[static_cast<size_t>(inode)], data);
            // The same tree can come from several choices; with no pending writes, for example,
            // all three data kinds agree. Only the first of them is kept.
            if (!seen.insert(tree).second) continue;
            states.push_back({prefix, data, n, std::move(tree)});
        }
    }
    return states;
}

// Each key joins the folder index, title1, dataBytes and fileBytes, then the size and hash of each
// file in the chain, for up to 10 links. A missing file adds "[missing]" and ends the key.
std::vector<std::string> trackKeys(const std::string& root) {
    VoiceCard card;
    card.scan(root);
    std::vector<std::string> keys;
    for (int f = 0; f < card.folderCount(); ++f) {
        VoiceFolder* folder = card.folderAt(f);
        for (int p = 0; p < folder->trackCount(); ++p) {
            const int n = folder->numberAt(p);
            TrackInfo info;
            folder->readInfo(n, info);
            std::string key = std::to_string(f) + "/" + info.title1 + "/" +
                              std::to_string(info.dataBytes) + "/" +
                              std::to_string(info.fileBytes) + ":";
            int current = n;
            for (int links = 0; current != 0 && links < 10; ++links) {
                const std::string path = voiceFilePath(folder->folderPath(), current);
                if (!PathExists(path)) {
                    key += "[missing]";
                    break;
                }
                auto bytes = readFileBytes(path);
                key += std::to_string(bytes.size()) + "#" +
                       std::to_string(std::hash<std::string>{}(std::string(bytes.begin(), bytes.end())));
                current = folder->nextFileOf(current);
            }
            keys.push_back(key);
        }
    }
    return keys;
}

// Only root + "SD_VOICE" is removed first. Other files below root stay, unless the tree overwrites
// them.
void PowerCut::writeTree(const std::string& root, const Tree& tree) {
    removeTree(root + "SD_VOICE");
    for (const auto& [path, bytes] : tree) {
        const std::string full = root + path;
        CreateDirectoryPath(folderOf(full));
        writeFileBytes(full, bytes);
    }
}

}  // namespace pd::test
