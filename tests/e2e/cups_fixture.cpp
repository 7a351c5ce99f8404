/*
 * Runs the command line tools of CUPS and Poppler and turns their text into values that tests can
 * compare. The queue, the folder of stored jobs and the PPD come from environment variables, and
 * an empty queue name tells a test to skip. Nearly all the tools go through run(), whose empty
 * result each caller passes on in its own way: as no value, as -1 or as a null image. Jobs are
 * followed from the queue's count to the stored PDF, then to the text record beside it.
 */
#include "cups_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

namespace e2e {

// The program must print its port as its first line. Each wait lasts up to 5 seconds, and text
// that is not a number gives port 0.
ListenerProcess::ListenerProcess(const QString& program, const QStringList& args) {
    process_.start(program, args);
    if (process_.waitForStarted(5000) && process_.waitForReadyRead(5000))
        port_ = process_.readLine().trimmed().toInt();
}

// Asks the program to end first and kills it only after 5 seconds, then waits again so that no
// process outlives the object.
ListenerProcess::~ListenerProcess() {
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QString queueName() {
    // Only with the private server of with-cups.sh, which listens on the
    // loopback: a queue name alone would send the jobs of a test to the
    // machine's own print service.
    if (!qEnvironmentVariable("CUPS_SERVER").startsWith(QLatin1String("127.0.0.1:")))
        return {};
    return qEnvironmentVariable("RIKOMIN_CUPS_QUEUE");
}
QString outputDir() {
    return qEnvironmentVariable("RIKOMIN_CUPS_OUT");
}
QString ppdPath() {
    return qEnvironmentVariable("RIKOMIN_CUPS_PPD");
}

// Gives the standard output only if the program started, ended by itself within 60 seconds and
// returned 0. Error output is not part of the result.
std::optional<QString> run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Counts one job per line. Finished jobs are asked for too, so a job that printed quickly still
// raises the count. -1 means lpstat failed, as opposed to 0 for no jobs.
int jobCount() {
    const auto out =
        run(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("all"), QStringLiteral("-o"), queueName()});
    if (!out)
        return -1;
    return static_cast<int>(out->split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());
}

QStringList storedJobs() {
    QDir dir(outputDir());
    QStringList files = dir.entryList({QStringLiteral("job-*.pdf")}, QDir::Files);
    // Sorts by number, since by text job-10 would come before job-9. For job-12.pdf, mid(4) leaves
    // 12.pdf and the part before the dot gives 12.
    std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
        return a.mid(4).section(QLatin1Char('.'), 0, 0).toInt() < b.mid(4).section(QLatin1Char('.'), 0, 0).toInt();
    });
    // The folder is added only after sorting, because the comparison counts on the name starting
    // at job-.
    for (QString& f : files)
        f = dir.filePath(f);
    return files;
}

// Looks every 50 ms for up to 30 seconds. On a timeout it returns what is there, so the caller
// must still check the size of the list.
QStringList waitForStoredJobs(int count) {
    QElapsedTimer clock;
    clock.start();
    QStringList files = storedJobs();
    while (files.size() < count && clock.elapsed() < 30000) {
        QThread::msleep(50);
        files = storedJobs();
    }
    return files;
}

// Reads the key=value lines of the .txt beside the PDF, and the first match wins. What is missing
// comes back as a text in angle brackets, which then shows up in the failed comparison.
QString jobRecord(const QString& pdfPath, const QString& key) {
    QString txt = pdfPath;
    txt.replace(QRegularExpression(QStringLiteral("\\.pdf$")), QStringLiteral(".txt"));
    QFile f(txt);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<no record>");
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key.toUtf8() + '='))
            return QString::fromUtf8(line.mid(key.size() + 1));
    return QStringLiteral("<no %1>").arg(key);
}

// Takes two steps: lpoptions names the default paper, then the PPD gives the size of that name in
// points. If either fails there is no value.
std::optional<Paper> queueDefaultPaper() {
    // "PageSize/Media Size: *A4 Letter B5": the starred choice is the default.
    const auto options = run(QStringLiteral("lpoptions"), {QStringLiteral("-p"), queueName(), QStringLiteral("-l")});
    if (!options)
        return std::nullopt;
    const auto m =
        QRegularExpression(QStringLiteral("^PageSize/[^:]*:.*\\*(\\S+)"), QRegularExpression::MultilineOption)
            .match(*options);
    if (!m.hasMatch())
        return std::nullopt;
    const QString key = m.captured(1);
    QFile ppd(ppdPath());
    if (!ppd.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The name is escaped because it may hold characters with a meaning in a pattern. For A4, a
    // line such as *PaperDimension A4/A4: "595 842" gives 595 by 842.
    const auto dim =
        QRegularExpression(
            QStringLiteral("^\\*PaperDimension %1/[^:]*: \"(\\d+) (\\d+)\"").arg(QRegularExpression::escape(key)),
            QRegularExpression::MultilineOption)
            .match(QString::fromLatin1(ppd.readAll()));
    if (!dim.hasMatch())
        return std::nullopt;
    return Paper{key, QSizeF(dim.captured(1).toDouble(), dim.captured(2).toDouble())};
}

std::optional<PdfFacts> pdfFacts(const QString& pdfPath) {
    const auto out = run(QStringLiteral("pdfinfo"), {pdfPath});
    if (!out)
        return std::nullopt;
    PdfFacts facts;
    for (const QString& line : out->split(QLatin1Char('\n'))) {
        // Takes everything after the first colon, so a title with colons of its own stays whole.
        const QString value = line.section(QLatin1Char(':'), 1).trimmed();
        if (line.startsWith(QLatin1String("Pages:")))
            facts.pages = value.toInt();
        else if (line.startsWith(QLatin1String("Title:")))
            facts.title = value;
        else if (line.startsWith(QLatin1String("Page size:"))) {
            // A value such as 595.32 x 841.92 pts (A4) gives 595.32 by 841.92, and the paper name
            // after it is ignored.
            const auto m = QRegularExpression(QStringLiteral("([\\d.]+) x ([\\d.]+) pts")).match(value);
            if (m.hasMatch())
                facts.pagePoints = QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
        }
    }
    return facts;
}

// Tells how often images are drawn from how many are stored: one picture drawn three times gives 3
// placements but 1 object.
std::optional<PdfImages> pdfImages(const QString& pdfPath) {
    const auto out = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdfPath});
    if (!out)
        return std::nullopt;
    // Columns: page num type width height color comp bpc enc interp object ID ...
    PdfImages images;
    QStringList objects;
    for (const QString& line : out->split(QLatin1Char('\n'))) {
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // This also drops the heading, the dashed line and the masks, whose type is not image.
        if (f.size() < 12 || f[2] != QLatin1String("image"))
            continue;
        ++images.placements;
        const QString object = f[10] + QLatin1Char(' ') + f[11];
        if (!objects.contains(object))
            objects << object;
    }
    images.objects = static_cast<int>(objects.size());
    return images;
}

// Pages count from 1. The image is loaded before the temporary folder goes away on return, and it
// is null if the tool fails. One fixed pixel format lets callers read every page alike.
QImage renderPage(const QString& pdfPath, int dpi, int page) {
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    // With -singlefile the tool adds no page number, so the result is exactly the prefix plus
    // .png.
    if (!run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
                                          QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                          QString::number(page), QStringLiteral("-singlefile"), pdfPath, prefix}))
        return {};
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

} // namespace e2e
