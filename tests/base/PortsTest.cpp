/*
 * Checks three small rules of the port layer: which answer a refused message box gives for each
 * set of buttons, that ScopedPorts records shown messages and drops its strings when it goes out
 * of scope, and how a language code is read from text.
 */
#include <gtest/gtest.h>

#include "base/ErrorReport.h"
#include "base/Language.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

// A box whose buttons include Cancel answers IdCancel, a lone Ok answers IdOk, and YesNo answers
// IdNo; the icon flag does not change the answer.
TEST(Ports, RefusingAnswerByButtons) {
    struct Case {
        unsigned flags;
        int answer;
    } cases[] = {
        {box::Ok, IdOk},         {box::OkCancel, IdCancel},    {box::AbortRetryIgnore, IdCancel},
        {box::YesNoCancel, IdCancel}, {box::YesNo | box::IconQuestion, IdNo}, {box::RetryCancel, IdCancel},
    };
    for (const auto& c : cases) EXPECT_EQ(refusingAnswer(c.flags), c.answer) << c.flags;
}

TEST(Ports, ScopedFakesRecordAndRestore) {
    {
        test::ScopedPorts ports;
        ports.strings.set(10058, "cannot open");
        ReportError(10058);
        ASSERT_EQ(ports.messages.shown.size(), 1u);
        EXPECT_EQ(ports.messages.shown[0].text, "cannot open");
        EXPECT_EQ(ports.messages.shown[0].flags, box::Ok | box::IconError);
        // A string id never set reads back as "MSG" followed by its number.
        EXPECT_EQ(strings().text(4), "MSG4");
    }
    EXPECT_EQ(strings().text(10058), "");
}

// Leading digits are parsed and the rest is ignored ("2abc" gives 2); 9, 0, negatives, empty text
// and a leading letter all give 7.
TEST(Language, CodeFromText) {
    struct Case {
        const char* text;
        int code;
    } cases[] = {{"1", 1}, {"2", 2}, {"2abc", 2}, {"6", 6}, {"7", 7}, {"9", 7},
                 {"0", 7}, {"-3", 7}, {"", 7}, {"x2", 7}};
    for (const auto& c : cases) EXPECT_EQ(languageCodeFromText(c.text), c.code) << c.text;
}

}  // namespace
}  // namespace pd
