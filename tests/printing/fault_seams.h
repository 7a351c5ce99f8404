#pragma once

// Real seams to make a print job fail partway: a canvas that throws in the
// middle of a page, and a limit on the size of every file this process
// writes (how a full disk looks to a writer: writes past it fail with EFBIG).

#include "printing/canvas.h"
#include "printing/recording_canvas.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <sys/resource.h>

#include <csignal>
#include <stdexcept>

namespace printing::testing {

// Passes every call on to the job's canvas and records it, and throws at
// call number `throwAt` (1-based) before drawing it.
class ThrowingCanvas final : public Canvas {
public:
    ThrowingCanvas(Canvas& target, int throwAt) : target_(target), throwAt_(throwAt) {}

    void stretchDraw(const QRect& rect, const QImage& picture) override {
        next();
        target_.stretchDraw(rect, picture);
        record_.stretchDraw(rect, picture);
    }
    void textOut(int x, int y, const QString& text, int fontHeight) override {
        next();
        target_.textOut(x, y, text, fontHeight);
        record_.textOut(x, y, text, fontHeight);
    }
    int textWidth(const QString& text, int fontHeight) const override { return target_.textWidth(text, fontHeight); }
    void line(int x1, int y1, int x2, int y2, int penWidth) override {
        next();
        target_.line(x1, y1, x2, y2, penWidth);
        record_.line(x1, y1, x2, y2, penWidth);
    }
    void fillRect(const QRectF& rect) override {
        next();
        target_.fillRect(rect);
        record_.fillRect(rect);
    }

    const RecordingCanvas& drawn() const { return record_; }

private:
    void next() {
        if (++calls_ == throwAt_)
            throw std::runtime_error("drawing stopped by the test");
    }

    Canvas& target_;
    RecordingCanvas record_;
    const int throwAt_;
    int calls_ = 0;
};

// While alive, no file this process writes grows past `bytes`; the signal
// such a write raises is ignored, so the write just fails.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &before_);
        previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = before_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, previousSignal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit before_{};
    void (*previousSignal_)(int) = SIG_DFL;
};

// Whether the file is a whole PDF: a regular file that ends with the end
// marker "%%EOF", whose "startxref" offset points inside it at "xref". A
// reader such as pdfinfo repairs a file cut short, so it cannot tell.
inline bool isWholePdf(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile() || info.size() <= 0)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 kTail = 1024;
    const qint64 size = file.size();
    file.seek(std::max<qint64>(0, size - kTail));
    const QByteArray tail = file.readAll().trimmed();
    if (!tail.endsWith("%%EOF"))
        return false;
    const qsizetype at = tail.lastIndexOf("startxref");
    if (at < 0)
        return false;
    bool ok = false;
    const qint64 xref = tail.mid(at + 9, tail.size() - 5 - (at + 9)).trimmed().toLongLong(&ok);
    if (!ok || xref <= 0 || xref >= size)
        return false;
    file.seek(xref);
    return file.read(4) == "xref";
}

} // namespace printing::testing
