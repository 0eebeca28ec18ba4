#pragma once
#include <string>

#include "storage/FolderInterface.h"
#include "storage/PlmFile.h"
#include "storage/TkmFile.h"

namespace pd {

// One voice folder SD_VCnnn in memory: it owns the folder's playlist (SD_VOICE.PLM) and track
// records (SD_VOICE.TKM) and keeps them consistent with the voice object files MOBnnn.VM1.
// Nothing is read from disk until an operation needs it.
// Ownership: made and owned by its VoiceCard; destroyed when the card rescans.
// Contract: user-interface thread only; see FolderInterface for the operations. Every
// operation that changes the folder (the FolderInterface setters, addTrack, deleteTrack,
// createFolder, removeFolder, flushWrites, moveContinuations and the playlist reordering
// below, except the scratch copy's in-memory steps) acts only inside an open StoreTransaction
// on the folder's store; without one it changes nothing and returns its failure value (0, or
// nothing for the void ones). A deleted track's voice files stay under a trash name until
// that transaction commits.
class VoiceFolder : public FolderInterface {
public:
    VoiceFolder();

    void init(int number, const std::string& path, int capacity);
    int number() const { return number_; }
    int capacity() const { return capacity_; }

    int firstFreeNumber() override;
    std::string name(int which) override;
    std::string folderPath() const override { return path_; }
    int trackCount() override;
    int usedCount() override;
    void readInfo(int n, TrackInfo& info) override;
    void readBasic(int n, TrackBasics& basics) override;
    // The next voice object file of n's chain (TkmFile::chainNext): 0 at the chain's end and
    // for a record that is not a first or middle file, whatever its link says.
    int nextFileOf(int n) override;
    int numberAt(int position) override;
    int addTrack(int n, const TrackInfo& info, TrackKind kind) override;
    void setLock(int n, bool on) override;
    int deleteTrack(int n) override;
    int removeFolder() override;
    int lockedCount() override;
    int isLocked(int n) override;
    void setTitle(int n, const std::string& text, int which) override;
    void setName(const std::string& text, int which) override;
    int setLink(int n, int next) override;
    void setSizes(int n, uint32_t headerBytes, uint32_t dataBytes, uint32_t durationMs) override;
    int titleFormOf(int n) override;
    int createFolder(const std::string& path, const std::string& firstName,
                     const std::string& secondName, bool directoryExists) override;
    int setKind(int n, TrackKind kind) override;
    int setDuration(int n, uint32_t ms) override;
    int setDataBytes(int n, uint32_t bytes) override;
    void date(int n, int& year, int& month, int& day, int& hour, int& minute, int& second) override;
    int setDate(int n, int year, int month, int day, int hour, int minute, int second) override;
    int setG726Layout(int n, RecordingMode mode, uint32_t dataBytes) override;
    int positionOf(int n) override;
    int moveContinuations(int fromSlot, int toSlot) override;
    void reload() override;
    // Reads the management files again when another program changed them on disk since this
    // folder read or wrote them (see ManagementFile::changedOnDisk); returns whether it did.
    // Every operation that writes the store calls it once it holds the store's lock, so it
    // never writes from a stale copy.
    bool reloadIfChanged() override;
    void holdWrites(bool on) override;
    int flushWrites() override;
    bool heldPlaylist(std::vector<char>& image) override;
    int partCount(int n) override;
    int slotOf(int n) override;

    // Reordering of the playlist (dragging and sorting in the track list).
    void insertPlaceholder(int position);
    void copyToScratch();
    void swapInScratch(int a, int b);
    void commitScratch();
    void removeTrackAt(int position);  // with the end mark, as moving needs

    // The management files themselves, for tools and tests.
    PlmFile& plm() { return plm_; }
    TkmFile& tkm() { return tkm_; }

private:
    // Whether an open transaction lets this folder change now (StoreTransaction::admits).
    bool admitted() const;
    // G.726 voice files carry the lock as their read-only attribute (the whole chain).
    void setFilesReadOnly(int n, bool on);
    int number_ = 0;
    int capacity_ = kMaxMob;
    bool holding_ = false;
    // Voice files of tracks added while writes are held, synced at the next flush.
    std::vector<std::string> unsyncedVoiceFiles_;
    PlmFile plm_;
    TkmFile tkm_;
    std::string path_;
};

}  // namespace pd
