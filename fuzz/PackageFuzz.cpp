// Arbitrary archives through the package test, the unpack and the whole import into a store:
// the input is the package file, byte for byte.
#include <unistd.h>

#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "operations/MailImporter.h"
#include "operations/PackageReader.h"
#include "storage/VoiceCard.h"

using namespace pd;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quietPorts();
    std::string folderPath = fuzz::freshVoiceFolder();
    std::string root =
        folderPath.substr(0, folderPath.size() - std::string("SD_VOICE/SD_VC001").size());
    std::string package = root + "mail.qkx";
    fuzz::writeBytes(package, data, size);

    // Small limits keep a run quick; the checks are the same at any size.
    PackageLimits limits;
    limits.maxTotalBytes = 8u << 20;
    limits.maxEntries = 200;
    PackageReader reader(limits);
    if (reader.test(package) != PackageReader::Result::Ok) return 0;
    reader.unpack(package, root + "unpacked/");

    ::rmdir(folderPath.c_str());  // an empty SD_VC001 would be taken as made already
    ensureVoiceLayout(root);
    VoiceCard card;
    card.scan(root);
    if (VoiceFolder* folder = card.folderAt(0)) {
        MailImporter::instance().setLimits(limits);
        MailImporter::instance().importPackage(package, card, *folder, nullptr);
    }
    return 0;
}
