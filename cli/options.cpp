/*
 * Turns the command line into a checked Options value, or into the text to show instead.
 * parseArguments first lets takeCopyOrders strip the values that Qt's parser could not accept,
 * then has Qt parse the rest, answers help, version and the kind list, and finally calls
 * checkedOptions. That function converts each value with a small parse function and then checks
 * how the options combine. A problem at that stage is thrown as Usage and caught in
 * parseArguments, so callers see a ParseResult rather than an exception.
 */
#include "options.h"

#include "generation/kinds.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace cli {

namespace {

constexpr auto kProgram = "rikomin-sheets";
// parseProblems returns an index into this array, which becomes Options::itemIndex, so the order
// matters as much as the values. The help text and the error message spell the same numbers out
// and must be changed along with it.
constexpr std::array kProblemCounts{10, 15, 20, 25, 30, 40};
// The printable area keeps at least an inch each way, so a sheet has room.
constexpr double kMinPrintablePoints = 72.0;

// A usage error: the message names the option and what it takes.
struct Usage {
    // Holds no program name; withUsageHint adds that and the pointer to --help.
    QString message;
};

// The length is passed along because a string_view need not end in a null.
QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString kindChoices() {
    QStringList names;
    for (const generation::Kind& k : generation::allKinds())
        names << QStringLiteral("%1 (%2)").arg(fromUtf8(k.id), fromUtf8(k.caption));
    return names.join(QStringLiteral(", "));
}

// Digits only: no sign, no blanks, no base prefix, so "-1", "+3", " 7" and
// "0x10" are all refused instead of read some other way.
bool allDigits(const QString& text) {
    // Comparing with '0' to '9' also refuses full-width and other Unicode digits, which
    // QChar::isDigit would let through. Empty text is refused as well.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The kind by its id or its caption, in any case of ASCII letters.
const generation::Kind* kindByName(const QString& name) {
    return generation::findKindAnyCase(name.toStdString());
}

std::optional<QPageSize::PageSizeId> paperByName(const QString& name) {
    // Covers the same ids as paperNames, so the list in the error message is what this lookup
    // accepts. Custom is left out because it stands for no fixed size.
    for (int i = 0; i <= QPageSize::LastPageSize; ++i) {
        const auto id = static_cast<QPageSize::PageSizeId>(i);
        if (id != QPageSize::Custom && QPageSize::key(id).compare(name, Qt::CaseInsensitive) == 0)
            return id;
    }
    return std::nullopt;
}

// The parser together with its options. Options with a default return it from value() even when
// they were not given, so isSet() is what tells whether the user wrote them. parser has to stay
// the first member: help and version are initialized by calls on it.
struct Parsed {
    QCommandLineParser parser;
    QCommandLineOption kind{QStringLiteral("kind"),
                            QStringLiteral("The kind: its id (see --list-kinds) or its caption."), QStringLiteral("K")};
    QCommandLineOption problems{QStringLiteral("problems"),
                                QStringLiteral("Problems per sheet: 10, 15, 20, 25, 30 or 40 (default 10)."),
                                QStringLiteral("N"), QStringLiteral("10")};
    QCommandLineOption sheets{QStringLiteral("sheets"),
                              QStringLiteral("How many sheets, 1 to %1 (default 1).").arg(kMaxSheets),
                              QStringLiteral("N"), QStringLiteral("1")};
    QCommandLineOption noName{QStringLiteral("no-name"), QStringLiteral("Leave out the name field.")};
    QCommandLineOption answers{QStringLiteral("answers"), QStringLiteral("Print the answer key at the bottom.")};
    // Also written --teacher-copy=ORDER; the value is taken off before Qt
    // parses (see takeCopyOrders), as a Qt option is a flag or takes a value.
    QCommandLineOption teacherCopy{QStringLiteral("teacher-copy"),
                                   QStringLiteral("A teacher's copy with answers of every sheet, right after it; "
                                                  "--teacher-copy=after puts all copies after all sheets.")};
    QCommandLineOption seed{QStringLiteral("seed"),
                            QStringLiteral("Unsigned 64-bit seed; the same seed and options give the same sheets. "
                                           "Without it the seed used is printed on standard error."),
                            QStringLiteral("S")};
    QCommandLineOption output{QStringLiteral("output"),
                              QStringLiteral("Write one PDF, one page per sheet ('-': standard output); with "
                                             "--format json or csv, write the data there."),
                              QStringLiteral("FILE")};
    QCommandLineOption paper{QStringLiteral("paper"),
                             QStringLiteral("Paper of the PDF: A4 (default), B5 (JIS), A3, Letter, ..."),
                             QStringLiteral("P"), QStringLiteral("A4")};
    QCommandLineOption margin{QStringLiteral("margin"),
                              QStringLiteral("Margin of the PDF page in points (default 12)."), QStringLiteral("PT"),
                              QStringLiteral("12")};
    QCommandLineOption print{QStringLiteral("print"),
                             QStringLiteral("Send each sheet as its own print job, on the printer's paper.")};
    QCommandLineOption printer{QStringLiteral("printer"),
                               QStringLiteral("The CUPS printer for --print (default: the default printer)."),
                               QStringLiteral("NAME")};
    QCommandLineOption format{QStringLiteral("format"),
                              QStringLiteral("pdf (default), or json or csv: the problems and products of every "
                                             "sheet, to standard output."),
                              QStringLiteral("pdf|json|csv"), QStringLiteral("pdf")};
    QCommandLineOption yes{QStringLiteral("yes"),
                           QStringLiteral("Print more than %1 sheets without asking first (needed without a "
                                          "terminal).")
                               .arg(kSheetsPrintedWithoutAsking)};
    QCommandLineOption qr{QStringLiteral("qr"),
                          QStringLiteral("Put a QR code in a corner of every page, linking to that sheet's check "
                                         "page on rikomin-web at URL-BASE (http or https, up to %1 characters).")
                              .arg(printing::kMaxLinkBaseLength),
                          QStringLiteral("URL-BASE")};
    QCommandLineOption listKinds{QStringLiteral("list-kinds"), QStringLiteral("Print every kind id with its caption.")};
    QCommandLineOption help;
    QCommandLineOption version;
    QStringList takingValues; // the names of the options that take a value

    Parsed() : help(parser.addHelpOption()), version(parser.addVersionOption()) {
        parser.setApplicationDescription(QStringLiteral("Worksheets of written multiplication, without the window: "
                                                        "into a PDF, to a printer, or as data."));
        // A new option must be listed here as well as declared. Otherwise Qt rejects it as
        // unknown, and takingValues misses it, so takeCopyOrders could mistake its value for an
        // option.
        const QList<QCommandLineOption> all{kind,  problems, sheets, noName,  answers, teacherCopy, seed, output,
                                            paper, margin,   print,  printer, yes,     format,      qr,   listKinds};
        parser.addOptions(all);
        // A value name marks an option that takes a value; the flags have none.
        for (const QCommandLineOption& o : all) {
            if (!o.valueName().isEmpty())
                takingValues << o.names();
        }
    }
};

// Returns the index of the choice, not the count: "25" gives 3.
int parseProblems(const QString& text) {
    if (allDigits(text)) {
        for (std::size_t i = 0; i < kProblemCounts.size(); ++i) {
            // The length limit refuses padded forms such as "010", which toInt would read as 10.
            if (text.toInt() == kProblemCounts[i] && text.size() <= 2)
                return static_cast<int>(i);
        }
    }
    throw Usage{
        QStringLiteral("--problems: '%1' is not a problem count; valid values: 10, 15, 20, 25, 30, 40").arg(text)};
}

int parseSheets(const QString& text) {
    bool ok = false;
    // Six digits fit an int with ease, and the limit of kMaxSheets is tested below. Text that
    // fails the first test leaves ok false, so "abc" and "1234567" end in the same error as "0" or
    // "10001".
    const int n = allDigits(text) && text.size() <= 6 ? text.toInt(&ok) : 0;
    if (!ok || n < 1 || n > kMaxSheets)
        throw Usage{
            QStringLiteral("--sheets: '%1' is not a sheet count; valid values: 1 to %2").arg(text).arg(kMaxSheets)};
    return n;
}

std::uint64_t parseSeed(const QString& text) {
    bool ok = false;
    // ok stays false for text that is not all digits, and toULongLong clears it on overflow:
    // 18446744073709551615 is accepted, one more is refused.
    const qulonglong seed = allDigits(text) ? text.toULongLong(&ok, 10) : 0;
    if (!ok)
        throw Usage{QStringLiteral("--seed: '%1' is not a seed; valid values: a whole number from 0 to %2")
                        .arg(text)
                        .arg(std::numeric_limits<std::uint64_t>::max())};
    return seed;
}

// The match is exact, case included. "--teacher-copy=" arrives here as an empty string and is
// refused.
printing::CopyOrder parseCopyOrder(const QString& text) {
    if (text == QLatin1String("interleaved"))
        return printing::CopyOrder::Interleaved;
    if (text == QLatin1String("after"))
        return printing::CopyOrder::After;
    throw Usage{QStringLiteral("--teacher-copy: '%1' is not an order of the copies; valid values: interleaved (each "
                               "copy right after its sheet, as --teacher-copy alone), after (all copies after all "
                               "sheets)")
                    .arg(text)};
}

Format parseFormat(const QString& text) {
    if (text == QLatin1String("pdf"))
        return Format::Pdf;
    if (text == QLatin1String("json"))
        return Format::Json;
    if (text == QLatin1String("csv"))
        return Format::Csv;
    throw Usage{QStringLiteral("--format: '%1' is not a format; valid values: pdf, json, csv").arg(text)};
}

printing::PageSetup parsePage(const QString& paperName, const QString& marginText) {
    const std::optional<QPageSize::PageSizeId> id = paperByName(paperName);
    if (!id)
        throw Usage{QStringLiteral("--paper: '%1' is not a paper; valid values: %2")
                        .arg(paperName, paperNames().join(QStringLiteral(", ")))};
    const QPageSize size(*id);
    const QSizeF points = size.size(QPageSize::Point);
    // The largest whole margin that leaves kMinPrintablePoints on the shorter side. A4 is 595 by
    // 842 points: (595 - 72) / 2 is 261.5, so 261 is the limit and 73 points remain. The limit
    // depends on the paper, so the paper must be known first.
    const double widest = std::floor((std::min(points.width(), points.height()) - kMinPrintablePoints) / 2.0);
    bool ok = false;
    const double margin = marginText.toDouble(&ok);
    if (!ok || !std::isfinite(margin) || margin < 0 || margin > widest)
        throw Usage{QStringLiteral("--margin: '%1' is not a margin for %2; valid values: 0 to %3 (points)")
                        .arg(marginText, QPageSize::key(*id))
                        .arg(widest)};
    const QPageLayout layout(size, QPageLayout::Portrait, QMarginsF(margin, margin, margin, margin),
                             QPageLayout::Point);
    // Only the layout comes from the command line; the resolution stays that of the default page
    // setup.
    return {layout, printing::defaultPageSetup().resolution};
}

// Options that only change how a sheet is drawn mean nothing to the data
// formats; refusing them keeps a run from seeming to do what it did not.
void refuseDrawingOptions(const Parsed& p, Format format) {
    // Called for the data formats only, so anything that is not JSON is CSV.
    const QString name = format == Format::Json ? QStringLiteral("json") : QStringLiteral("csv");
    for (const QCommandLineOption* o : {&p.noName, &p.answers, &p.teacherCopy, &p.paper, &p.margin, &p.qr}) {
        // Tests isSet rather than the value, since --paper and --margin have defaults and would
        // look given in every run.
        if (p.parser.isSet(*o))
            throw Usage{QStringLiteral("--%1: applies to drawn sheets only (--output FILE or --print), not to "
                                       "--format %2")
                            .arg(o->names().constFirst(), name)};
    }
}

// Throws Usage at the first problem, so the order of the checks decides which message the user
// gets. Single values are checked first, then the combinations, and the destination last. On
// return, kind is not null and destination matches the format.
Options checkedOptions(const Parsed& p, const QStringList& copyOrders) {
    const QCommandLineParser& parser = p.parser;
    if (!parser.positionalArguments().isEmpty())
        throw Usage{QStringLiteral("unexpected argument '%1'; every value belongs to an option, such as --kind K")
                        .arg(parser.positionalArguments().constFirst())};

    Options o;
    if (!parser.isSet(p.kind))
        throw Usage{QStringLiteral("--kind: missing; valid values: %1").arg(kindChoices())};
    const QString kindName = parser.value(p.kind);
    o.kind = kindByName(kindName);
    if (o.kind == nullptr)
        throw Usage{QStringLiteral("--kind: '%1' is not a kind; valid values: %2").arg(kindName, kindChoices())};

    o.itemIndex = parseProblems(parser.value(p.problems));
    // Derived from the index so the two fields cannot disagree: index 3 gives 25 problems.
    o.problems = kProblemCounts[static_cast<std::size_t>(o.itemIndex)];
    o.sheets = parseSheets(parser.value(p.sheets));
    o.sheet.nameHeader = !parser.isSet(p.noName);
    o.sheet.answers = parser.isSet(p.answers);
    o.teacherCopy = parser.isSet(p.teacherCopy);
    // The last order given counts, as the last value of any option does.
    if (!copyOrders.isEmpty())
        o.copyOrder = parseCopyOrder(copyOrders.constLast());
    if (parser.isSet(p.seed))
        o.seed = parseSeed(parser.value(p.seed));
    o.format = parseFormat(parser.value(p.format));
    // Runs for each format, even where no page is drawn; the defaults A4 and 12 pass. With a data
    // format, a bad paper name is therefore reported as such before refuseDrawingOptions objects
    // to the option itself.
    o.page = parsePage(parser.value(p.paper), parser.value(p.margin));
    if (parser.isSet(p.qr)) {
        // An empty optional means the address was refused. It must not go on as it is, because in
        // Options an empty qrBase means that no QR code was asked for.
        o.qrBase = printing::linkBase(parser.value(p.qr));
        if (!o.qrBase)
            throw Usage{QStringLiteral("--qr: '%1' is not the address of rikomin-web; valid values: an http or https "
                                       "URL with a host and no query, up to %2 characters, such as "
                                       "http://192.168.1.10:8080")
                            .arg(parser.value(p.qr))
                            .arg(printing::kMaxLinkBaseLength)};
    }

    const bool output = parser.isSet(p.output);
    const bool print = parser.isSet(p.print);
    o.output = parser.value(p.output);
    o.printer = parser.value(p.printer);
    // Catches "--output=" and an empty argument. Without the option the value is empty too, so the
    // flag is needed to tell the cases apart.
    if (output && o.output.isEmpty())
        throw Usage{QStringLiteral("--output: the file name is empty; valid values: a file name, or - for standard "
                                   "output")};
    if (parser.isSet(p.printer) && !print)
        throw Usage{QStringLiteral("--printer: needs --print")};
    if (parser.isSet(p.yes) && !print)
        throw Usage{QStringLiteral("--yes: needs --print; files and data are written without asking")};
    o.yes = parser.isSet(p.yes);
    // An empty name in Options means the default printer, so an explicit empty value, perhaps from
    // an unset shell variable, would quietly print there.
    if (parser.isSet(p.printer) && o.printer.isEmpty())
        throw Usage{
            QStringLiteral("--printer: the printer name is empty; valid values: a CUPS queue name (lpstat -p)")};

    // Data needs no --output, as standard output is its default, so this branch returns before the
    // rule below that demands a destination. The clash with --print is checked first and the
    // drawing options after it.
    if (o.format != Format::Pdf) {
        if (print)
            throw Usage{QStringLiteral("--print and --format %1 both name a destination; name one of --output FILE, "
                                       "--print, --format json|csv")
                            .arg(parser.value(p.format))};
        refuseDrawingOptions(p, o.format);
        // Both a missing --output and "--output -" lead to standard output.
        o.destination = output && o.output != QLatin1String("-") ? Destination::DataFile : Destination::DataStdout;
        return o;
    }
    if (output && print)
        throw Usage{QStringLiteral("--output and --print both name a destination; name one of --output FILE, --print, "
                                   "--format json|csv")};
    if (!output && !print)
        throw Usage{QStringLiteral("no destination; name one of --output FILE, --print, --format json|csv")};
    // parsePage has filled o.page from the defaults by now, so only isSet shows whether the user
    // asked for a paper or margin that the printer would not follow.
    if (print) {
        for (const QCommandLineOption* opt : {&p.paper, &p.margin}) {
            if (parser.isSet(*opt))
                throw Usage{QStringLiteral("--%1: applies to --output only; --print uses the printer's own paper")
                                .arg(opt->names().constFirst())};
        }
        o.destination = Destination::Printer;
    } else {
        o.destination = o.output == QLatin1String("-") ? Destination::PdfStdout : Destination::PdfFile;
    }
    return o;
}

// Takes the value off every --teacher-copy=ORDER, leaving the flag for Qt,
// and returns the orders given, a bare --teacher-copy as "interleaved", so
// the last one counts. An argument that is the value of the
// option before it ("--output --teacher-copy=after" names a file) and
// everything after "--" are left alone.
QStringList takeCopyOrders(const Parsed& p, QStringList& arguments) {
    const QString flag = QStringLiteral("--%1").arg(p.teacherCopy.names().constFirst());
    const QString prefix = flag + QLatin1Char('=');
    QStringList orders;
    // Starts at 1 to pass over the program name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == QLatin1String("--"))
            break;
        // An option written as "--output=x" carries its value with it; only the form without "="
        // uses up the next argument. mid(2) drops the dashes, since takingValues holds bare names.
        if (a.startsWith(QLatin1String("--")) && !a.contains(QLatin1Char('=')) && p.takingValues.contains(a.mid(2))) {
            ++i; // its value
            continue;
        }
        // A bare flag is recorded too, so it can override an earlier value: "--teacher-copy=after
        // --teacher-copy" gives after, interleaved, and the last one counts.
        if (a == flag) {
            orders << QStringLiteral("interleaved");
        } else if (a.startsWith(prefix)) {
            // The value is copied out before the next line overwrites the argument, because a
            // refers to that same list element.
            orders << a.mid(prefix.size());
            arguments[i] = flag;
        }
    }
    return orders;
}

// Both values go into one arg() call, so a "%1" inside the message, quoted from the user's input,
// is not replaced in turn.
QString withUsageHint(const QString& message) {
    return QStringLiteral("%1: %2\nTry '%1 --help' for more information.").arg(QLatin1String(kProgram), message);
}

} // namespace

// Lists the names in the order of Qt's ids, not alphabetically.
QStringList paperNames() {
    QStringList names;
    for (int i = 0; i <= QPageSize::LastPageSize; ++i) {
        const auto id = static_cast<QPageSize::PageSizeId>(i);
        if (id != QPageSize::Custom)
            names << QPageSize::key(id);
    }
    return names;
}

// Id and caption are separated by a tab, so a script can split the lines.
QString kindList() {
    QStringList lines;
    for (const generation::Kind& k : generation::allKinds())
        lines << QStringLiteral("%1\t%2").arg(fromUtf8(k.id), fromUtf8(k.caption));
    return lines.join(QLatin1Char('\n'));
}

// result.action starts as UsageError, so the paths that set only the text report a usage error. Of
// the informational options, help goes before version and version before the kind list. They are
// answered before checkedOptions runs, so they work without --kind or a destination.
ParseResult parseArguments(const QStringList& givenArguments) {
    Parsed p;
    ParseResult result;
    QStringList arguments = givenArguments;
    // Must come before parse(): teacher-copy is declared as a flag, and Qt reports an error for a
    // flag written with "=value".
    const QStringList copyOrders = takeCopyOrders(p, arguments);
    // parse() hands the error back, whereas QCommandLineParser::process() would print it and exit
    // by itself.
    if (!p.parser.parse(arguments)) {
        result.text = withUsageHint(p.parser.errorText());
        return result;
    }
    // addHelpOption also registers help-all as an option of its own, so it is looked up by name.
    if (p.parser.isSet(p.help) || p.parser.isSet(QStringLiteral("help-all"))) {
        result.action = ParseResult::Action::Help;
        QString help = p.parser.helpText().trimmed();
        // Qt names the program by the path it was started with.
        const qsizetype end = help.indexOf(QLatin1String(" [options]"));
        // Replaces what stands between "Usage: ", 7 characters long, and " [options]": "Usage:
        // /opt/bin/rikomin-sheets [options]" becomes "Usage: rikomin-sheets [options]". If the
        // text does not have this form, it is left as Qt wrote it.
        if (help.startsWith(QLatin1String("Usage: ")) && end > 0)
            help.replace(7, end - 7, QLatin1String(kProgram));
        result.text = help + QStringLiteral("\n\nExactly one destination: --output FILE, --print, or --format "
                                            "json|csv.\nExit status: 0 done, 1 the work failed, 2 usage error.");
        return result;
    }
    if (p.parser.isSet(p.version)) {
        result.action = ParseResult::Action::Version;
        // RIKOMIN_VERSION has to be defined by the build as a quoted string, since QStringLiteral
        // takes only a literal.
        result.text = QStringLiteral("%1 %2").arg(QLatin1String(kProgram), QStringLiteral(RIKOMIN_VERSION));
        return result;
    }
    if (p.parser.isSet(p.listKinds)) {
        result.action = ParseResult::Action::ListKinds;
        result.text = kindList();
        return result;
    }
    try {
        // The action changes to Run only once this call has returned; a throw leaves it at
        // UsageError and result.options at its defaults.
        result.options = checkedOptions(p, copyOrders);
        result.action = ParseResult::Action::Run;
    } catch (const Usage& usage) {
        result.text = withUsageHint(usage.message);
    }
    return result;
}

} // namespace cli
