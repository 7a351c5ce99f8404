#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <string>

class QIODevice;

namespace printing {

// File names as the system holds them: bytes, normally UTF-8. Qt turns bytes
// that are not UTF-8 into U+FFFD (QFile::decodeName as well), so a name such
// as "caf\xE9.pdf" (Latin-1) would be written under another name. These
// carry each such byte as U+DC80 + byte, a lone surrogate that no decoded
// text holds, so encodeFileName(decodeFileName(bytes)) == bytes for every
// name; a name that is UTF-8 is plain UTF-8 both ways.
QString decodeFileName(const QByteArray& bytes);
QByteArray encodeFileName(const QString& name);

// Whether an output file of this name is written in place: the name exists
// and is neither a regular file nor a folder (a FIFO, a terminal, a device
// such as /dev/null or /dev/full). Symbolic links are followed.
bool isWrittenInPlace(const QString& path);

// An output file, written whole or not at all wherever the system allows.
//
// A regular file, or a name not yet taken, is written into a temporary file
// beside it ("name.XXXXXX", with the permissions the file has, or those a new
// file gets), which commit() renames over the name once every byte is
// written and synced. An existing file stays as it was until then, and a
// failure leaves nothing behind. A symbolic link is followed: its target is
// replaced, the link stays.
//
// A name written in place (isWrittenInPlace) cannot be replaced without
// taking it away from whoever uses it (a reader at a FIFO, the system's
// /dev/null), and what went into it cannot be taken back: it is opened and
// written as it is, and only the write errors tell whether everything
// arrived.
//
// Writes are gathered into blocks of 64 KiB. A short write (a disk that
// fills up, a file size limit) is retried for the rest, so the error kept is
// the system's own reason ("No space left on device"), not Qt's "Unknown
// error".
class OutputFile {
public:
    // `path` as decodeFileName gives it (any QString of a name from Qt is one).
    explicit OutputFile(const QString& path);
    // Without commit(), the same as cancel().
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the temporary file, or opens the file itself when it is written
    // in place; false (and errorString()) when it cannot be.
    bool open();
    // Where the bytes go: open for writing once open() succeeded. Every
    // write fails once one has failed.
    QIODevice& device();
    // Known once open() was called.
    bool writesInPlace() const { return inPlace_; }
    // Whether anything has failed so far; errorString() says why.
    bool failed() const { return error_ != 0; }
    // The system's words for the first failure; empty while nothing failed.
    QString errorString() const;
    // Writes out what is gathered, syncs and closes; a temporary file then
    // takes the place of the name. False when any of it failed (a temporary
    // file is removed then).
    bool commit();
    // Drops the file: a temporary file is removed and the name stays as it
    // was; a file written in place is closed with what it has been given.
    void cancel();

private:
    class Device;
    friend class Device;

    bool append(const char* data, qint64 size);
    bool drain();
    bool fail(int error);
    void closeFile();

    QByteArray path_;      // the name, as bytes
    QByteArray temporary_; // the temporary file beside the target; empty when written in place
    QByteArray target_;    // what the temporary file replaces: the name, its links followed
    std::unique_ptr<Device> device_;
    std::string buffer_;
    int fd_ = -1;
    int error_ = 0; // errno of the first failure
    bool inPlace_ = false;
};

} // namespace printing
