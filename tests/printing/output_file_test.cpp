// Output files: names kept in the bytes they came in, and a regular file
// replaced as a whole with its permissions and links kept.
#include "printing/output_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

#include <dirent.h>
#include <sys/stat.h>

namespace printing {
namespace {

TEST(FileNames, EveryNameComesBackInTheSameBytes) {
    struct Case {
        const char* why;
        QByteArray bytes;
        bool utf8;
    };
    const Case cases[] = {
        {"plain ASCII", QByteArray("sheets.pdf"), true},
        {"Japanese in UTF-8", QByteArray("かけ算_67×3.pdf"), true},
        {"beyond U+FFFF", QByteArray("\xF0\x9F\x98\x80.pdf"), true},
        {"Latin-1", QByteArray("caf\xE9.pdf"), false},
        {"the lowest and highest byte that is not ASCII", QByteArray("\x80\xFF"), false},
        {"a sequence cut short", QByteArray("\xE3\x81.pdf"), false},
        {"a longer form than needed", QByteArray("\xC0\xAF"), false},
        {"an encoded surrogate", QByteArray("\xED\xA0\x80"), false},
        {"beyond U+10FFFF", QByteArray("\xF4\x90\x80\x80"), false},
        {"a raw byte right after a character beyond U+FFFF (its low surrogate is U+DC80)",
         QByteArray("\xF0\x90\x82\x80\xE9"), false},
    };
    for (const Case& c : cases) {
        const QString name = decodeFileName(c.bytes);
        EXPECT_EQ(encodeFileName(name), c.bytes) << c.why;
        if (c.utf8)
            EXPECT_EQ(name, QString::fromUtf8(c.bytes)) << c.why << ": UTF-8 is read as UTF-8";
        else
            EXPECT_NE(QFile::encodeName(name), c.bytes) << c.why << ": Qt alone would change the name";
    }
}

// Reads a folder with the system's own calls: the names as bytes.
QList<QByteArray> namesIn(const QString& folder) {
    QList<QByteArray> names;
    DIR* d = ::opendir(QFile::encodeName(folder).constData());
    if (!d)
        return names;
    while (const dirent* entry = ::readdir(d)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeWhole(const QString& path, const QByteArray& bytes) {
    OutputFile file(path);
    return file.open() && file.device().write(bytes) == bytes.size() && file.commit();
}

TEST(OutputFile, ANameThatIsNotUtf8IsWrittenUnderItsOwnBytes) {
    QTemporaryDir dir;
    const QByteArray raw = QFile::encodeName(dir.path()) + "/caf\xE9.csv";
    ASSERT_TRUE(writeWhole(decodeFileName(raw), "contents\n"));
    EXPECT_EQ(namesIn(dir.path()), QList<QByteArray>{QByteArray("caf\xE9.csv")});
    struct stat info {};
    EXPECT_EQ(::stat(raw.constData(), &info), 0);
    EXPECT_EQ(info.st_size, 9);
}

// A regular file is replaced as a whole: the new file keeps the permissions
// of the old one, a symbolic link keeps pointing at the file it named, and
// a new name gets the permissions any new file gets.
TEST(OutputFile, ARegularFileIsReplacedKeepingItsPermissionsAndLinks) {
    QTemporaryDir dir;
    const QString kept = dir.filePath(QStringLiteral("kept.csv"));
    const QString target = dir.filePath(QStringLiteral("target.csv"));
    const QString link = dir.filePath(QStringLiteral("link.csv"));
    for (const QString& path : {kept, target}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old\n");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(kept).constData(), 0640), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("target.csv"), link)); // relative, as ln -s makes it
    const mode_t mask = ::umask(0);
    ::umask(mask);

    struct Case {
        QString written;
        QString changed; // the file that then holds the new bytes
        mode_t mode;
    };
    const Case cases[] = {
        {kept, kept, 0640},
        {link, target, 0644},
        {dir.filePath(QStringLiteral("new.csv")), dir.filePath(QStringLiteral("new.csv")), 0666 & ~mask},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written.toStdString());
        ASSERT_TRUE(writeWhole(c.written, "new\n"));
        EXPECT_EQ(fileBytes(c.changed), QByteArray("new\n"));
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(c.changed).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.mode);
    }
    EXPECT_TRUE(QFileInfo(link).isSymLink()) << "the link stays a link";
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), target);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
              (QStringList{QStringLiteral("kept.csv"), QStringLiteral("link.csv"), QStringLiteral("new.csv"),
                           QStringLiteral("target.csv")}))
        << "no temporary file";
}

// Until commit() the name holds what it held; cancel() leaves it so.
TEST(OutputFile, AnExistingFileStaysUntilCommitAndAfterCancel) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.json"));
    ASSERT_TRUE(writeWhole(path, "before\n"));
    for (const bool commit : {false, true}) {
        OutputFile file(path);
        ASSERT_TRUE(file.open());
        EXPECT_FALSE(file.writesInPlace());
        // More than one block, so some of it has gone to the temporary file.
        const QByteArray bytes(200 * 1024, commit ? 'c' : 'x');
        ASSERT_EQ(file.device().write(bytes), bytes.size());
        EXPECT_EQ(fileBytes(path), QByteArray("before\n"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "a temporary file beside it";
        if (commit) {
            ASSERT_TRUE(file.commit()) << file.errorString().toStdString();
            EXPECT_EQ(fileBytes(path), bytes);
        } else {
            file.cancel();
            EXPECT_EQ(fileBytes(path), QByteArray("before\n"));
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("data.json")});
    }
}

} // namespace
} // namespace printing
