#include "output_file.h"

#include <QIODevice>
#include <QRandomGenerator>
#include <QStringView>

#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace printing {

namespace {

// Bytes gathered before they go to the file in one write.
constexpr std::size_t kBlock = 64 * 1024;

// The first and last of the surrogates that stand for a byte of a name that
// is not UTF-8: U+DC80 + byte, for the bytes 0x80 to 0xFF.
constexpr char16_t kFirstEscape = 0xDC80;
constexpr char16_t kLastEscape = 0xDCFF;

// What is under a name, links followed; false when nothing is.
bool statOf(const QByteArray& path, struct stat& info) {
    return ::stat(path.constData(), &info) == 0;
}

bool isInPlace(const struct stat& info) {
    return !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

// The file a name stands for, with symbolic links followed even to a name
// not taken yet, as QSaveFile does: a link stays a link to the new file.
QByteArray followLinks(QByteArray name) {
    // The kernel gives up after 40 links as well.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(name.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return name;
        char target[PATH_MAX];
        const ssize_t length = ::readlink(name.constData(), target, sizeof target);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target)
            return name;
        QByteArray next(target, length);
        // A relative link is relative to the folder the link is in.
        if (!next.startsWith('/')) {
            const qsizetype slash = name.lastIndexOf('/');
            if (slash >= 0)
                next.prepend(name.left(slash + 1));
        }
        name = next;
    }
    return name;
}

QByteArray randomSuffix() {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray suffix(6, '\0');
    for (char& c : suffix)
        c = kChars[QRandomGenerator::global()->bounded(static_cast<int>(sizeof kChars - 1))];
    return suffix;
}

} // namespace

QString decodeFileName(const QByteArray& bytes) {
    // The smallest code point each length of sequence may carry: a longer
    // form than needed is not UTF-8.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    QString name;
    name.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        const unsigned char lead = p[i];
        const int length = lead < 0x80             ? 1
                           : (lead & 0xE0) == 0xC0 ? 2
                           : (lead & 0xF0) == 0xE0 ? 3
                           : (lead & 0xF8) == 0xF0 ? 4
                                                   : 0;
        char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1Fu : length == 3 ? lead & 0x0Fu : lead & 0x07u;
        bool valid = length > 0 && i + length <= size;
        for (int k = 1; valid && k < length; ++k) {
            valid = (p[i + k] & 0xC0) == 0x80;
            code = (code << 6) | (p[i + k] & 0x3Fu);
        }
        valid = valid && code >= kLeast[length] && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        if (!valid) {
            name.append(QChar(static_cast<char16_t>(0xDC00 + lead)));
            ++i;
        } else if (code >= 0x10000) {
            name.append(QChar(QChar::highSurrogate(code)));
            name.append(QChar(QChar::lowSurrogate(code)));
            i += length;
        } else {
            name.append(QChar(static_cast<char16_t>(code)));
            i += length;
        }
    }
    return name;
}

QByteArray encodeFileName(const QString& name) {
    QByteArray bytes;
    bytes.reserve(name.size());
    const QStringView text(name);
    qsizetype plain = 0; // where the text not yet encoded starts
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i; // a character beyond U+FFFF, plain text
            continue;
        }
        if (c >= kFirstEscape && c <= kLastEscape) {
            bytes += text.mid(plain, i - plain).toUtf8();
            bytes += static_cast<char>(c - 0xDC00);
            plain = i + 1;
        }
    }
    bytes += text.mid(plain).toUtf8();
    return bytes;
}

bool isWrittenInPlace(const QString& path) {
    struct stat info {};
    return statOf(encodeFileName(path), info) && isInPlace(info);
}

// The device the writer writes to: every write goes to the file's gathered
// block.
class OutputFile::Device final : public QIODevice {
public:
    explicit Device(OutputFile& file) : file_(file) {}
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        if (file_.append(data, size))
            return size;
        setErrorString(file_.errorString());
        return -1;
    }

private:
    OutputFile& file_;
};

OutputFile::OutputFile(const QString& path) : path_(encodeFileName(path)), device_(std::make_unique<Device>(*this)) {}

OutputFile::~OutputFile() {
    cancel();
}

QIODevice& OutputFile::device() {
    return *device_;
}

QString OutputFile::errorString() const {
    return error_ != 0 ? qt_error_string(error_) : QString();
}

bool OutputFile::fail(int error) {
    if (error_ == 0)
        error_ = error != 0 ? error : EIO;
    return false;
}

bool OutputFile::open() {
    if (fd_ >= 0 || failed())
        return false;
    struct stat info {};
    const bool exists = statOf(path_, info);
    inPlace_ = exists && isInPlace(info);
    if (inPlace_) {
        // Neither created nor cut: the thing is used as it is. A FIFO waits
        // here until it has a reader.
        do
            fd_ = ::open(path_.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        while (fd_ < 0 && errno == EINTR);
        if (fd_ < 0)
            return fail(errno);
    } else {
        if (exists && S_ISDIR(info.st_mode))
            return fail(EISDIR);
        // A file the user may not write is not replaced behind its back,
        // although its folder would allow it.
        if (exists && ::access(path_.constData(), W_OK) != 0)
            return fail(errno);
        target_ = followLinks(path_);
        for (int attempt = 0; fd_ < 0 && attempt < 100; ++attempt) {
            temporary_ = target_ + '.' + randomSuffix();
            fd_ = ::open(temporary_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ < 0 && errno != EEXIST && errno != EINTR)
                break;
        }
        if (fd_ < 0) {
            temporary_.clear();
            return fail(errno);
        }
        // The new file gets the permissions of the one it replaces; a new
        // name gets what the umask leaves of 0666, as any new file. Where
        // they cannot be set the file is still written.
        if (exists)
            ::fchmod(fd_, info.st_mode & 07777);
    }
    device_->open(QIODevice::WriteOnly);
    return true;
}

bool OutputFile::append(const char* data, qint64 size) {
    if (failed() || fd_ < 0)
        return fail(EBADF);
    buffer_.append(data, static_cast<std::size_t>(size));
    return buffer_.size() < kBlock || drain();
}

bool OutputFile::drain() {
    const char* data = buffer_.data();
    std::size_t left = buffer_.size();
    while (left > 0) {
        // A short write is tried again for the rest: the write that takes
        // nothing says why (ENOSPC, EFBIG, EIO).
        const ssize_t written = ::write(fd_, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return fail(errno);
        if (written == 0)
            return fail(EIO);
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    buffer_.clear();
    return true;
}

void OutputFile::closeFile() {
    device_->close();
    if (fd_ < 0)
        return;
    // A file system that writes late (NFS) may only tell at close. Linux
    // closes the descriptor even when interrupted, so it is not closed again.
    if (::close(fd_) != 0 && errno != EINTR)
        fail(errno);
    fd_ = -1;
}

bool OutputFile::commit() {
    if (fd_ < 0)
        return fail(EBADF);
    if (!failed())
        drain();
    // Data the disk could not take may only be told now. A FIFO or a
    // character device cannot be synced (EINVAL), which is no failure.
    if (!failed() && ::fsync(fd_) != 0 && errno != EINVAL)
        fail(errno);
    closeFile();
    if (!temporary_.isEmpty()) {
        if (!failed() && ::rename(temporary_.constData(), target_.constData()) != 0)
            fail(errno);
        if (failed())
            ::unlink(temporary_.constData());
        temporary_.clear();
    }
    return !failed();
}

void OutputFile::cancel() {
    closeFile();
    if (!temporary_.isEmpty())
        ::unlink(temporary_.constData());
    temporary_.clear();
    buffer_.clear();
}

} // namespace printing
