// Writes the seed corpus of the package fuzz target (fuzz/PackageFuzz.cpp):
//   PD_WRITE_FUZZ_SEEDS=fuzz/corpus build/test_operations --gtest_filter='FuzzSeeds.*'
// Small valid packages: the sample store (G.726 single and chain, ADPCM2) deflated and stored,
// and a package with both trees.
#include <gtest/gtest.h>

#include <cstdlib>

#include "OperationsFixture.h"
#include "platform/Paths.h"
#include "support/StoreFixture.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

TEST(FuzzSeeds, PackageTargetSeeds) {
    const char* out = std::getenv("PD_WRITE_FUZZ_SEEDS");
    if (!out) GTEST_SKIP() << "set PD_WRITE_FUZZ_SEEDS to the corpus folder to write the seeds";
    const std::string folder = std::string(out) + "/PackageFuzz/";
    CreateDirectoryPath(folder);
    test::TempDir scratch;
    CreateDirectoryPath(scratch.path() + "sample");
    CreateDirectoryPath(scratch.path() + "adpcm");
    std::string sample = test::writeSampleStore(scratch.path() + "sample/");
    std::string adpcm = test::writeAdpcmFolder(scratch.path() + "adpcm/", 1, 2, "Seed");

    test::PackageBuilder deflated;
    deflated.addFolder("QX2MAIL/SD_VOICE/SD_VC001/", sample);
    ASSERT_TRUE(deflated.write(folder + "sample-deflated.qkx"));

    test::PackageBuilder stored;
    stored.storeUncompressed = true;
    stored.addDirectory("QX2MAIL/");
    stored.addDirectory("QX2MAIL/SD_VOICE/");
    stored.addFolder("QX2MAIL/SD_VOICE/SD_VC001/", sample);
    ASSERT_TRUE(stored.write(folder + "sample-stored.qkx"));

    test::PackageBuilder both;
    both.addFolder("QX2MAIL/SD_VOICE/SD_VC001/", adpcm);
    both.addFolder("QR3MAIL/SD_VOICE/SD_VC002/", adpcm);
    ASSERT_TRUE(both.write(folder + "two-trees.qkx"));
}

}  // namespace
}  // namespace pd
