#include "run.h"

#include "printer_choice.h"

#include "printing/built_in_pictures.h"
#include "printing/data_sink.h"
#include "printing/job_name.h"
#include "printing/output_file.h"
#include "printing/pdf_sink.h"
#include "printing/print_sink.h"
#include "printing/printer_setup.h"
#include "printing/sheet_run.h"

#include "generation/random.h"

#include <csignal>
#include <cstdio>
#include <memory>

namespace cli {

namespace {

// Set by SIGINT, SIGTERM or SIGHUP; the run stops between two sheets, so a
// file half written is dropped instead of left behind. The stop waits for
// the sheet under way, which can be a wait on the print service; a second
// signal of the same kind ends the program at once, as the user then wants.
volatile std::sig_atomic_t stopRequested = 0;

extern "C" void requestStop(int signal) {
    stopRequested = 1;
    std::signal(signal, SIG_DFL);
}

// UTF-8, except that a file name is given in the bytes it came in.
void tell(const QString& message) {
    for (const QString& line : message.split(QLatin1Char('\n')))
        std::fprintf(stderr, "rikomin-sheets: %s\n", printing::encodeFileName(line).constData());
}

printing::ByteTarget targetFor(const Options& options) {
    if (options.destination == Destination::PdfStdout || options.destination == Destination::DataStdout)
        return printing::ByteTarget::standardOutput();
    return printing::ByteTarget::file(options.output);
}

printing::DataRun dataRun(const Options& options, std::uint64_t seed) {
    return {options.kind,
            options.problems,
            options.itemIndex,
            options.sheets,
            seed,
            options.format == Format::Csv ? printing::DataFormat::Csv : printing::DataFormat::Json};
}

printing::RunSpec runSpec(const Options& options, std::uint64_t seed) {
    return {options.kind,      options.problems, options.itemIndex,
            options.sheets,    options.sheet,    options.teacherCopy,
            options.copyOrder, options.qrBase,   seed};
}

} // namespace

std::uint64_t seedFor(const Options& options) {
    return options.seed ? *options.seed : generation::Random::clockSeed();
}

int run(const Options& options) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, requestStop);
    const std::uint64_t seed = seedFor(options);
    if (!options.seed) {
        // Said before the work starts, so even a run that fails part-way
        // can be made again.
        std::fprintf(stderr, "rikomin-sheets: seed %llu (--seed %llu makes these sheets again)\n",
                     static_cast<unsigned long long>(seed), static_cast<unsigned long long>(seed));
        std::fflush(stderr);
    }

    // The destination: one print job per page, or one document of all pages.
    const printing::SheetPictures pictures = printing::builtInPictures();
    QPrinter printer = printing::printerWithoutService();
    // One connection to the print service for the whole run, every call on it
    // bounded in time, as a click of the window makes.
    printing::PrintServer server;
    std::unique_ptr<printing::SheetSink> destination;
    printing::PrintJobSink* jobs = nullptr;
    switch (options.destination) {
    case Destination::Printer: {
        auto sink = std::make_unique<printing::PrintJobSink>(printer, server, options.itemIndex, pictures,
                                                             printing::captionOf(*options.kind));
        jobs = sink.get();
        destination = std::move(sink);
        break;
    }
    case Destination::PdfFile:
    case Destination::PdfStdout:
        destination = std::make_unique<printing::PdfSink>(targetFor(options), options.page, options.itemIndex, pictures,
                                                          printing::documentTitle(*options.kind, options.problems));
        break;
    case Destination::DataStdout:
    case Destination::DataFile:
        destination = std::make_unique<printing::DataSink>(targetFor(options), dataRun(options, seed));
        break;
    }
    // How many jobs went out, after the words about a print run.
    const auto withSummary = [&jobs](const QString& text) {
        return jobs ? text + QLatin1Char('\n') + jobs->summary() : text;
    };

    printing::RunControl control;
    // A signal stops the run between two sheets; copies kept for the end
    // stop on it as the sheets do.
    control.keepGoing = [] { return stopRequested == 0; };
    control.copies.beforeCopy = [](int, int) { return stopRequested == 0; };
    if (jobs)
        control.afterOpen = [&] { return choosePrinter(printer, server, options.printer); };
    const printing::RunOutcome ran = printing::runSheets(runSpec(options, seed), *destination, control);
    switch (ran.end) {
    case printing::RunEnd::OpenFailed:
        tell(ran.outcome.cause);
        return kExitFailed;
    case printing::RunEnd::Stopped:
    case printing::RunEnd::CopiesCancelled:
        tell(jobs ? ran.outcome.cause + jobs->summary() : ran.outcome.cause);
        return kExitFailed;
    case printing::RunEnd::StartFailed:
    case printing::RunEnd::Finished:
        if (!ran.outcome.ok) {
            tell(withSummary(ran.outcome.cause));
            return kExitFailed;
        }
        break;
    }
    return kExitDone;
}

} // namespace cli
