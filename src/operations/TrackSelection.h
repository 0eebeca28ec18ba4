#pragma once
#include <vector>

namespace pd {

class VoiceFolder;

// The tracks the user has selected in a track list, as the clipboard and the deleter read
// them. Each selected row names the folder model it belongs to and its list position (the
// playlist position in that folder, counted from 0). Rows come in list order (ascending
// position for one folder).
// Implemented by the GUI's track list and by the CLI (ListSelection).
// Contract: user-interface thread only; the folders belong to their card and must not be
// rescanned while an operation reads the selection.
class TrackSelection {
public:
    struct Row {
        VoiceFolder* folder = nullptr;
        int position = 0;
    };
    virtual ~TrackSelection() = default;
    virtual int selectedCount() const = 0;
    // The index-th selected row, 0 <= index < selectedCount().
    virtual Row selectedAt(int index) const = 0;
};

// A selection held in a vector: the CLI's and the tests' implementation.
class ListSelection : public TrackSelection {
public:
    ListSelection() = default;
    // Positions in one folder; kept in the order given (callers pass ascending positions).
    ListSelection(VoiceFolder* folder, const std::vector<int>& positions) {
        for (int p : positions) rows.push_back({folder, p});
    }
    int selectedCount() const override { return static_cast<int>(rows.size()); }
    Row selectedAt(int index) const override { return rows[static_cast<size_t>(index)]; }

    std::vector<Row> rows;
};

}  // namespace pd
