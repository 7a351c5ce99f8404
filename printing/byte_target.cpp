/*
 * Sends a document's bytes to one of three destinations and words the outcome for the user. A
 * factory fixes the kind and fills just the matching pointer among file_, stdout_ and device_;
 * later calls choose by that kind, so the null ones stay untouched. The order is open(), writes
 * through device(), then end() or abandon().
 */
#include "byte_target.h"

#include <QDir>
#include <QFileDevice>

#include <cstdio>

namespace printing {

ByteTarget::ByteTarget(Kind kind, QString name) : kind_(kind), name_(std::move(name)) {}
ByteTarget::ByteTarget(ByteTarget&&) noexcept = default;
ByteTarget::~ByteTarget() = default;

ByteTarget ByteTarget::file(const QString& path) {
    ByteTarget target(Kind::File, path);
    target.file_ = std::make_unique<OutputFile>(path);
    return target;
}

ByteTarget ByteTarget::standardOutput() {
    ByteTarget target(Kind::StandardOutput, QStringLiteral("標準出力"));
    target.stdout_ = std::make_unique<QFile>();
    return target;
}

ByteTarget ByteTarget::device(QIODevice& device, const QString& name) {
    ByteTarget target(Kind::Device, name);
    target.device_ = &device;
    return target;
}

bool ByteTarget::open() {
    switch (kind_) {
    case Kind::File:
        return file_->open();
    case Kind::StandardOutput:
        // DontCloseHandle leaves the process's stdout open when this QFile is closed or destroyed.
        return stdout_->open(stdout, QIODevice::WriteOnly, QFileDevice::DontCloseHandle);
    case Kind::Device:
        return device_->isWritable();
    }
    return false;
}

QIODevice& ByteTarget::device() {
    switch (kind_) {
    case Kind::File:
        return file_->device();
    case Kind::StandardOutput:
        return *stdout_;
    case Kind::Device:
        break;
    }
    return *device_;
}

bool ByteTarget::failed() const {
    switch (kind_) {
    case Kind::File:
        return file_->failed();
    case Kind::StandardOutput:
        return stdout_->error() != QFileDevice::NoError;
    case Kind::Device:
        // Only a QFileDevice has an error() to ask; another device, such as a QBuffer, counts as
        // not failed.
        if (const auto* file = qobject_cast<const QFileDevice*>(device_))
            return file->error() != QFileDevice::NoError;
        return false;
    }
    return true;
}

QString ByteTarget::failure() const {
    QString reason;
    QString message;
    switch (kind_) {
    case Kind::File:
        message = QStringLiteral("ファイル「%1」に書き込めません。").arg(QDir::toNativeSeparators(name_));
        reason = file_->errorString();
        break;
    case Kind::StandardOutput:
        message = QStringLiteral("%1に書き込めません。").arg(name_);
        // Without an error Qt's errorString() still gives a generic text, so the reason stays
        // empty and the brackets are left out below.
        if (stdout_->error() != QFileDevice::NoError)
            reason = stdout_->errorString();
        break;
    case Kind::Device:
        message = QStringLiteral("%1に書き込めません。").arg(name_);
        if (failed())
            reason = device_->errorString();
        break;
    }
    if (!reason.isEmpty())
        message += QStringLiteral("（") + reason + QStringLiteral("）");
    return message;
}

bool ByteTarget::commit() {
    switch (kind_) {
    case Kind::File:
        if (file_->failed()) {
            file_->cancel(); // removes the temporary file; the target stays
            return false;
        }
        return file_->commit();
    case Kind::StandardOutput:
        // Qt's buffer goes first, then the C library's; a failure in either makes the commit fail.
        return stdout_->flush() && !failed() && std::fflush(stdout) == 0;
    case Kind::Device:
        return !failed();
    }
    return false;
}

Outcome ByteTarget::end(bool written) {
    if (!written) {
        // The reason is taken before abandon() cancels the file; the message abandon() returns is
        // dropped, so its empty argument never shows.
        const QString why = failure();
        abandon({});
        return Outcome::failed(why);
    }
    if (!commit())
        return Outcome::failed(failure());
    return Outcome::done();
}

QString ByteTarget::abandon(const QString& what) {
    if (kind_ == Kind::File) {
        file_->cancel(); // removes the temporary file; the target stays as it was
        if (!file_->writesInPlace())
            return QStringLiteral("中断しました。ファイル「%1」は書き込んでいません。").arg(name_);
        return QStringLiteral("中断しました。ファイル「%1」の%2は途中までです。").arg(name_, what);
    }
    // Pushes out what was already written, since the message says the output is there in part.
    if (kind_ == Kind::StandardOutput)
        stdout_->flush();
    return QStringLiteral("中断しました。%1の%2は途中までです。").arg(name_, what);
}

} // namespace printing
