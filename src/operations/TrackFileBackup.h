#pragma once
#include <string>
#include <vector>

namespace pd {

// The undo backup's track file: a file of the live track file's length at the backup in which
// only some records are written (the rest are holes), and beside it "SD_VOICE.TKM.kept", the
// numbers (16 bits each, little-endian) of the records it holds. Every other record of the
// live file is still as it was at the backup (the undo point is dropped when anything else
// changes the folder), so a restore puts the kept records into the live file and gives it its
// old length. Plain file calls; no file stays open between calls; false on failure, errno set.
constexpr const char* kKeptRecordsName = "SD_VOICE.TKM.kept";
constexpr size_t kRecordBytes = 1024;

// The record numbers the backup in backupFolder holds (none when there is no list).
std::vector<int> keptRecords(const std::string& backupFolder);
bool readBytes(const std::string& path, std::vector<char>& bytes);
// Writes bytes as the whole file at path (not synced).
bool writeBytes(const std::string& path, const std::vector<char>& bytes);
// Writes target (through the store's file calls, not synced) as the whole track file the
// backup stands for: the live file of liveFolder with the kept records put back, at the
// backup's length.
bool rebuildTrackFile(const std::string& backupFolder, const std::string& liveFolder,
                      const std::string& target);

}  // namespace pd
