#include "run.h"

#include "data_output.h"
#include "pdf_output.h"
#include "print_output.h"

#include "printing/output_file.h"

#include "generation/driver.h"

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

std::unique_ptr<SheetSink> sinkFor(const Options& options, std::uint64_t seed) {
    switch (options.destination) {
    case Destination::PdfFile:
        return std::make_unique<PdfFileSink>(options);
    case Destination::PdfStdout:
        return std::make_unique<PdfStdoutSink>(options);
    case Destination::Printer:
        return std::make_unique<PrintSink>(options);
    case Destination::DataStdout:
    case Destination::DataFile:
        return std::make_unique<DataSink>(options, seed);
    }
    return nullptr;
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

    const std::unique_ptr<SheetSink> sink = sinkFor(options, seed);
    if (const Outcome opened = sink->open(); !opened.ok) {
        tell(opened.message);
        return kExitFailed;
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
        [&] { return stopRequested == 0 && sink->addSheet(state->ProblemTable, ++number); },
    };
    generation::runSheets(*options.kind, inputs, random, *state);

    if (stopRequested != 0) {
        tell(sink->abandon().message);
        return kExitFailed;
    }
    if (const Outcome finished = sink->finish(); !finished.ok) {
        tell(finished.message);
        return kExitFailed;
    }
    return kExitDone;
}

} // namespace cli
