#include "run.h"

#include "printer_choice.h"

#include "printing/built_in_pictures.h"
#include "printing/data_sink.h"
#include "printing/job_name.h"
#include "printing/output_file.h"
#include "printing/pdf_sink.h"
#include "printing/print_sink.h"
#include "printing/printer_setup.h"
#include "printing/qr_sink.h"

#include "generation/driver.h"

#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>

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

} // namespace

QString documentTitle(const Options& options) {
    return QStringLiteral("%1 %2題").arg(printing::captionOf(*options.kind)).arg(options.problems);
}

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
                                                          documentTitle(options));
        break;
    case Destination::DataStdout:
    case Destination::DataFile:
        destination = std::make_unique<printing::DataSink>(targetFor(options), dataRun(options, seed));
        break;
    }
    // The QR code goes on every page, a teacher's copy's included.
    std::optional<printing::QrCodeSink> withCodes;
    if (options.qrBase) {
        withCodes.emplace(
            *destination,
            [&options, seed](int sheet) {
                return printing::checkPageLink(*options.qrBase, options.kind->id, options.problems, options.sheets,
                                               seed, sheet);
            },
            options.sheets);
    }
    printing::SheetSink& drawn = withCodes ? static_cast<printing::SheetSink&>(*withCodes) : *destination;
    std::optional<printing::TeacherCopySink> withCopies;
    if (options.teacherCopy) {
        // Copies kept for the end stop on a signal as the sheets do.
        withCopies.emplace(drawn, options.copyOrder).beforeCopy = [](int, int) { return stopRequested == 0; };
    }
    printing::SheetSink& sink = withCopies ? static_cast<printing::SheetSink&>(*withCopies) : drawn;
    // How many jobs went out, after the words about a print run.
    const auto withSummary = [&jobs](const QString& text) {
        return jobs ? text + QLatin1Char('\n') + jobs->summary() : text;
    };

    if (const printing::Outcome opened = sink.open({options.sheets, 1}); !opened.ok) {
        tell(opened.cause);
        return kExitFailed;
    }
    if (jobs) {
        if (const printing::Outcome chosen = choosePrinter(printer, server, options.printer); !chosen.ok) {
            tell(withSummary(chosen.cause));
            return kExitFailed;
        }
    }

    // The seed replaces only the clock: every reseed of the fill takes the
    // next seed of this source, and the rules, the repeat check and the order
    // of the sections are the window's.
    generation::Random random = generation::Random::withFixedSeed(seed);
    // Holds the 1000-entry table; one for the whole run, as in the window.
    auto state = std::make_unique<generation::GenerationState>();
    int number = 0;
    const generation::SheetInputs inputs{
        [&options] { return options.sheets; },
        [&options] { return options.itemIndex; },
        [&] {
            return stopRequested == 0 && sink.addPage({state->ProblemTable, options.sheet, ++number});
        },
    };
    generation::runSheets(*options.kind, inputs, random, *state);

    const auto stopped = [&jobs](const QString& cause) {
        tell(jobs ? cause + jobs->summary() : cause);
        return kExitFailed;
    };
    if (stopRequested != 0)
        return stopped(sink.abandon().cause);
    const printing::Outcome finished = sink.finish();
    // Stopped while the copies kept for the end went out.
    if (withCopies && withCopies->cancelled())
        return stopped(finished.cause);
    if (!finished.ok) {
        tell(withSummary(finished.cause));
        return kExitFailed;
    }
    return kExitDone;
}

} // namespace cli
