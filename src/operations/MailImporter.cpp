#include "operations/MailImporter.h"

#include <strings.h>

#include "base/ErrorReport.h"
#include "base/Ports.h"
#include "base/ProgressPort.h"
#include "operations/TrackTransfer.h"
#include "operations/UndoStore.h"
#include "operations/VolumeProbe.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "platform/TempFolders.h"
#include "storage/VoiceCard.h"

namespace pd {

MailImporter& MailImporter::instance() {
    static MailImporter importer;
    return importer;
}

MailImporter::MailImporter() : unpackRoot_(MailUnpackRoot()) {
    removeTree(unpackRoot_);
}

bool MailImporter::isPackageName(const std::string& path) {
    return path.size() >= 4 && ::strcasecmp(path.c_str() + path.size() - 4, ".QKX") == 0;
}

int MailImporter::testPackage(const std::string& path) const {
    return PackageReader(limits_).test(path) == PackageReader::Result::Ok ? 1 : 0;
}

int MailImporter::importPackage(const std::string& path, VoiceCard& destinationCard,
                                VoiceFolder& destinationFolder, ProgressPort* progress) {
    lastCount_ = 0;
    TrackHolder destination{destinationCard.rootPath(), &destinationFolder, 0, {}};
    if (volumeProbe().isReadOnly(destinationCard.rootPath())) {
        ReportError(10044);
        return 0;
    }
    if (!testPackage(path)) {
        ReportError(10393);
        return 0;
    }
    removeTree(unpackRoot_);
    PackageReader::Result unpacked = PackageReader(limits_).unpack(path, unpackRoot_);
    if (unpacked != PackageReader::Result::Ok) {
        int err = errno;
        removeTree(unpackRoot_);
        if (unpacked == PackageReader::Result::Refused)
            ReportError(10393);
        else
            ReportWorkingFolderError(err, unpackRoot_);  // the unpacking writes only there
        return 0;
    }

    std::string treeRoot =
        IsDirectory(unpackRoot_ + "QR3MAIL") ? secondTreeRoot() : firstTreeRoot();
    int result = 0;
    {
        VoiceCard package;
        package.scan(treeRoot);
        if (package.folderCount() > 0) {
            TrackHolder source{treeRoot, package.folderAt(0), 0, {}};
            int n = source.folder->trackCount();
            if (n > 0) UndoStore::instance().clear();
            TrackTransfer& transfer = TrackTransfer::instance();
            transfer.beginProgress(progress, n);
            transfer.progress().setTitle(loadString(10464));
            transfer.progress().setMessage(loadString(10465));
            result = transfer.importBatch(source, destination, package, destinationCard, n);
            lastCount_ = transfer.lastImportCount();
            transfer.endProgress();
        }
    }
    removeTree(unpackRoot_);
    return result;
}

}  // namespace pd
