#include "pdf_output.h"

#include "printing/built_in_pictures.h"
#include "printing/print_job.h"

#include <cstdio>

namespace cli {

QString documentTitle(const Options& options) {
    return QStringLiteral("%1 %2題").arg(printing::captionOf(*options.kind)).arg(options.problems);
}

PdfFileSink::PdfFileSink(const Options& options)
    : options_(options), copies_(printing::copiesOfSheet(options.sheet, options.teacherCopy)),
      pictures_(printing::builtInPictures()),
      file_(std::make_unique<printing::SheetPdfFile>(options.output, options.page, documentTitle(options))) {}

Outcome PdfFileSink::open() {
    const printing::WriteResult opened = file_->open();
    return {opened.ok, opened.message};
}

bool PdfFileSink::addSheet(const generation::Table& table, int) {
    for (const printing::SheetOptions& copy : copies_) {
        if (!file_->addSheet(table, options_.itemIndex, copy, pictures_))
            return false;
    }
    return true;
}

Outcome PdfFileSink::finish() {
    const printing::WriteResult written = file_->commit();
    return {written.ok, written.message};
}

Outcome PdfFileSink::abandon() {
    // Never committed: the temporary file goes, the target stays as it was.
    // A FIFO or a device has had the pages sent so far, as standard output.
    const bool inPlace = file_->writesInPlace();
    file_.reset();
    if (inPlace)
        return {false, QStringLiteral("中断しました。ファイル「%1」の PDF は途中までです。").arg(options_.output)};
    return {false, QStringLiteral("中断しました。ファイル「%1」は書き込んでいません。").arg(options_.output)};
}

PdfStdoutSink::PdfStdoutSink(const Options& options)
    : options_(options), copies_(printing::copiesOfSheet(options.sheet, options.teacherCopy)),
      pictures_(printing::builtInPictures()) {}

Outcome PdfStdoutSink::failure() const {
    QString message = QStringLiteral("標準出力に書き込めません。");
    if (out_.error() != QFileDevice::NoError)
        message += QStringLiteral("（") + out_.errorString() + QStringLiteral("）");
    return {false, message};
}

Outcome PdfStdoutSink::open() {
    if (!out_.open(stdout, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        return failure();
    document_ = std::make_unique<printing::SheetDocument>(out_, options_.page, documentTitle(options_));
    return {true, {}};
}

bool PdfStdoutSink::addSheet(const generation::Table& table, int) {
    for (const printing::SheetOptions& copy : copies_) {
        if (!document_->addSheet(table, options_.itemIndex, copy, pictures_))
            return false;
    }
    // A closed pipe or a full disk: stop drawing pages nobody will get.
    return out_.error() == QFileDevice::NoError;
}

Outcome PdfStdoutSink::finish() {
    const bool ended = document_->finish();
    document_.reset();
    if (!ended || !out_.flush() || out_.error() != QFileDevice::NoError || std::fflush(stdout) != 0)
        return failure();
    return {true, {}};
}

Outcome PdfStdoutSink::abandon() {
    // The pages sent so far are out already; the document stays unfinished,
    // which a reader sees as broken rather than as fewer sheets.
    return {false, QStringLiteral("中断しました。標準出力の PDF は途中までです。")};
}

} // namespace cli
