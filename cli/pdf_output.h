#pragma once

#include "options.h"
#include "sheet_sink.h"

#include "printing/sheet_document.h"

#include <QFile>

#include <memory>
#include <vector>

namespace cli {

// The document title: the kind's caption and the problem count ("33×2 10題").
QString documentTitle(const Options& options);

// Sheets as pages of one PDF file, written whole or not at all: a failure
// leaves no file behind and an existing file as it was. A FIFO or a device
// is written in place (printing::OutputFile).
class PdfFileSink : public SheetSink {
public:
    explicit PdfFileSink(const Options& options);
    Outcome open() override;
    bool addSheet(const generation::Table& table, int number) override;
    Outcome finish() override;
    Outcome abandon() override;

private:
    const Options& options_;
    std::vector<printing::SheetOptions> copies_;
    printing::SheetPictures pictures_;
    std::unique_ptr<printing::SheetPdfFile> file_;
};

// Sheets as pages of one PDF streamed to standard output.
class PdfStdoutSink : public SheetSink {
public:
    explicit PdfStdoutSink(const Options& options);
    Outcome open() override;
    bool addSheet(const generation::Table& table, int number) override;
    Outcome finish() override;
    Outcome abandon() override;

private:
    Outcome failure() const;

    const Options& options_;
    std::vector<printing::SheetOptions> copies_;
    printing::SheetPictures pictures_;
    QFile out_;
    std::unique_ptr<printing::SheetDocument> document_;
};

} // namespace cli
