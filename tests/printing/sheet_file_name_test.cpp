// Names of the files a click of several sheets writes when printing to a file.
#include "printing/sheet_files.h"

#include <gtest/gtest.h>

namespace printing {
namespace {

// One row of the table below; `why` is printed when the row fails, so each row needs its own
// wording.
struct NameCase {
    const char* why;
    const char* chosen;
    SheetNumber sheet;
    const char* expected;
};

TEST(SheetFileName, NumberGoesBeforeTheExtension) {
    // For {12, 30} the name is cut at the last dot after the last slash, giving "/tmp/kuku" and
    // ".pdf", and "-12" goes between them. The total matters only in telling one sheet from
    // several: {1, 1} adds no number, {1, 3} adds "-1".
    const NameCase cases[] = {
        {"one sheet keeps the chosen name", "/tmp/kuku.pdf", {1, 1}, "/tmp/kuku.pdf"},
        {"first of three", "/tmp/kuku.pdf", {1, 3}, "/tmp/kuku-1.pdf"},
        {"third of three", "/tmp/kuku.pdf", {3, 3}, "/tmp/kuku-3.pdf"},
        {"two-digit sheet number", "/tmp/kuku.pdf", {12, 30}, "/tmp/kuku-12.pdf"},
        {"only the last dot starts the extension", "/tmp/a.b.pdf", {2, 2}, "/tmp/a.b-2.pdf"},
        {"a dot in a folder name is no extension", "/tmp/v1.2/kuku", {2, 2}, "/tmp/v1.2/kuku-2"},
        {"a hidden file's leading dot is no extension", "/tmp/.kuku", {2, 2}, "/tmp/.kuku-2"},
        {"Japanese names stay whole", "/tmp/かけざん.pdf", {2, 4}, "/tmp/かけざん-2.pdf"},
        {"no name chosen stays empty", "", {2, 3}, ""},
        {"another extension: the number goes before it", "/tmp/kuku.txt", {2, 2}, "/tmp/kuku-2.txt"},
        {"no extension: the number goes at the end", "/tmp/kuku", {3, 3}, "/tmp/kuku-3"},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(sheetFileName(QString::fromUtf8(c.chosen), c.sheet), QString::fromUtf8(c.expected)) << c.why;
}

TEST(SheetFileName, AClickNamesEveryFileItWrites) {
    EXPECT_EQ(
        sheetFileNames(QStringLiteral("/tmp/a.pdf"), 3),
        (QStringList{QStringLiteral("/tmp/a-1.pdf"), QStringLiteral("/tmp/a-2.pdf"), QStringLiteral("/tmp/a-3.pdf")}));
    EXPECT_EQ(sheetFileNames(QStringLiteral("/tmp/a.pdf"), 1), QStringList{QStringLiteral("/tmp/a.pdf")});
    // A count of zero gives an empty list, not the chosen name.
    EXPECT_TRUE(sheetFileNames(QStringLiteral("/tmp/a.pdf"), 0).isEmpty());
}

TEST(SheetFileName, AFolderIsNoFileName) {
    struct Case {
        const char* name;
        bool folder;
    };
    // A trailing slash is enough to make a folder, as "relative/dir/" shows. Without one the
    // spelling does not decide: "/tmp" counts as a folder while "/nonexistent-folder/kuku" does
    // not, so this test needs a /tmp folder on the machine.
    for (const Case& c : {Case{"/tmp/", true}, Case{"/tmp", true}, Case{"/", true}, Case{"relative/dir/", true},
                          Case{"/tmp/kuku.pdf", false}, Case{"/nonexistent-folder/kuku", false}})
        EXPECT_EQ(isFolderName(QString::fromUtf8(c.name)), c.folder) << c.name;
}

} // namespace
} // namespace printing
