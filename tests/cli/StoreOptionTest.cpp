// The store the tool works on is always the one named: an empty name (an unset variable in a
// script) is an error, never the player's own store.
#include <gtest/gtest.h>

#include <string>

#include "support/StoreFixture.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

TEST(StoreOption, AnEmptyStoreNameIsAnErrorAndTouchesNoStore) {
    test::TempDir fallback, work;
    test::writeSampleStore(fallback.path());
    const auto before = test::treeFiles(fallback.path());
    for (const char* form : {"--store ''", "--store=", "--store=''"}) {
        SCOPED_TRACE(form);
        for (const char* command : {"delete 1 --yes", "sort title", "list"}) {
            SCOPED_TRACE(command);
            test::CommandResult run = test::runCommand(
                "POCKETDECK_STORE=" + test::shellQuoted(fallback.path()) + " XDG_RUNTIME_DIR=" +
                test::shellQuoted(work.path()) + " " + PD_BUILD_DIR + "/pocketdeck-cli " + form +
                " " + command + " 2>&1");
            EXPECT_NE(run.status, 0) << run.out;
            EXPECT_NE(run.out.find("--store needs a folder"), std::string::npos) << run.out;
            EXPECT_EQ(test::treeFiles(fallback.path()), before) << "the default store untouched";
        }
    }
}

}  // namespace
}  // namespace pd
