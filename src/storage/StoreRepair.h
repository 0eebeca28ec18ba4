#pragma once
#include <string>
#include <vector>

namespace pd {

// Puts a card back into a consistent state after an operation was cut short (a crash, a
// killed process, a card pulled out) or another producer left it damaged, never deleting
// audio: every voice file it cannot place in a track is moved, under its own name, into the
// recovery folder beside SD_VOICE ("<root>/SD_VOICE.RECOVERED/SD_VCnnn/", RecoveryFolder.h),
// and the message names where it went. Intact tracks stay exactly as they are: their playlist
// entries in their order, their records and their voice object files are not rewritten.
//
// In each voice folder (its files found in any case):
//  - a record the playlist needs that is lost (a track file cut short) is made again from its
//    voice file's header (codec, mode, sizes, duration; no title or date);
//  - each track the playlist lists keeps the files of it that are there: a chain missing a
//    file becomes the playable track of the files left, with its kinds, links and first
//    duration set to match; a chain whose links were changed is linked again in playlist
//    order; a link left in a record that ends its track is cleared. A track whose playlist
//    entries are cut short (a copy that never finished) keeps only the files its records
//    describe exactly; a file of another codec than the rest of its chain becomes a track of
//    its own;
//  - voice files outside the playlist whose records describe a one-file track or the start
//    of a chain go back into the playlist (with the linked files their records describe);
//  - the playlist is then rebuilt from these tracks, in their order, with fresh free numbers
//    and totals, written beside itself and renamed over (only when something in it is wrong);
//  - voice files that belong to no track, whatever stands at a voice file's name that is not
//    a regular file (a link, a pipe, a folder), and temporary copies of voice files left by
//    interrupted writes go to the recovery folder; temporary copies of the management files
//    (SD_VOICE.PLM.new, *.replace, *.restore) are removed; a voice file with other names (a
//    hard link) gets bytes of its own; records no track uses are marked free.
// A folder whose playlist or track file is missing or unreadable is left alone.
// Returns one line per change, e.g. "SD_VC001: moved MOB007.VM1, which belongs to no whole
// track, to /card/SD_VOICE.RECOVERED/SD_VC001/MOB007.VM1"; empty when there was nothing to do.
// Shows no message.
// Contract: any single thread that no one else uses the card's files from.
std::vector<std::string> repairCard(const std::string& rootPath);

// The same for one voice folder (path without trailing '/'); lines start with label + ": ".
std::vector<std::string> repairFolder(const std::string& folderPath, const std::string& label);

}  // namespace pd
