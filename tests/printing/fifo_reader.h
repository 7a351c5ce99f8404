#pragma once

// Output that is not a regular file: a FIFO with a reader at its other end,
// and checks that a name is still what it was (a FIFO, a device).

#include <QFile>
#include <QProcess>
#include <QString>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace printing::testing {

// Makes a FIFO and starts `cat` copying whatever arrives in it into a file,
// until the writer closes its end. A writer that never opens the FIFO leaves
// cat waiting; it is killed (by its pid) when the reader goes.
class FifoReader {
public:
    FifoReader(const QString& fifo, const QString& into) {
        if (::mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0)
            return;
        cat_.setProgram(QStringLiteral("cat"));
        cat_.setArguments({fifo});
        cat_.setStandardOutputFile(into);
        cat_.start();
        ready_ = cat_.waitForStarted();
    }
    ~FifoReader() {
        if (cat_.state() != QProcess::NotRunning) {
            cat_.kill();
            cat_.waitForFinished();
        }
    }
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;

    // The FIFO was made and cat runs.
    bool ready() const { return ready_; }
    // Whether the writer closed its end and cat read everything, within `ms`.
    bool finished(int ms = 10000) {
        return cat_.waitForFinished(ms) && cat_.exitStatus() == QProcess::NormalExit && cat_.exitCode() == 0;
    }

private:
    QProcess cat_;
    bool ready_ = false;
};

inline bool isFifo(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}

inline bool isCharacterDevice(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISCHR(info.st_mode);
}

// A device node of our own that behaves as /dev/full (every write fails with
// ENOSPC), so a writer that would replace its target never gets to replace
// the system's. Needs the right to make device nodes (root); false without.
inline bool makeFullDevice(const QString& path) {
    return ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 7)) == 0;
}

} // namespace printing::testing
