#pragma once

#include "output_file.h"
#include "sheet_sink.h"

#include <QFile>
#include <QString>

#include <memory>

class QIODevice;

namespace printing {

// Where the bytes of a document go, and what the user is told about them:
// a file written as an OutputFile (a regular file whole or not at all, a FIFO
// or a device in place), standard output, or a device the caller opened (a
// buffer of the web service), named in messages as the caller says.
class ByteTarget {
public:
    static ByteTarget file(const QString& path);
    static ByteTarget standardOutput();
    // `device` is open for writing and outlives the target; `name` says what
    // it is in a message: 「%1に書き込めません。」
    static ByteTarget device(QIODevice& device, const QString& name);

    ByteTarget(ByteTarget&&) noexcept;
    ~ByteTarget();

    // Creates the file (or its temporary file) or opens standard output.
    bool open();
    QIODevice& device();
    // Whether a write has failed so far.
    bool failed() const;
    // Why writing failed, naming the file: 「ファイル「a.pdf」に書き込めません。（No space left on device）」
    QString failure() const;
    // Ends the output: a file takes its name, standard output is flushed.
    // False when anything failed; a regular file then leaves its target as it was.
    bool commit();
    // Ends the output once everything was handed over: commits when `written`
    // (nothing failed before), otherwise drops it; the failure names the
    // target and the system's reason.
    Outcome end(bool written);
    // Drops what is unfinished and says so: a regular file is not written at
    // all; what a FIFO, a device or standard output got stays. `what` names
    // the content (「PDF」, 「データ」).
    QString abandon(const QString& what);

private:
    enum class Kind { File, StandardOutput, Device };
    ByteTarget(Kind kind, QString name);

    Kind kind_;
    QString name_; // the file's path, or what the device is
    std::unique_ptr<OutputFile> file_;
    std::unique_ptr<QFile> stdout_;
    QIODevice* device_ = nullptr;
};

} // namespace printing
