#pragma once
// Reading a PDF back with poppler-utils and zbar-tools, as a person would
// look at it: its page count, its text, its pages as pictures, the QR codes
// on pictures.

#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <vector>

namespace classestest {

// Standard output of a tool that ran to a zero exit; empty otherwise.
inline QByteArray run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// The PDF written to a file in `dir`.
inline QString saved(const QTemporaryDir& dir, const QByteArray& pdf, const QString& name = QStringLiteral("t.pdf")) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(pdf);
    return path;
}

// pdfinfo's page count, -1 if it could not read the file.
inline int pageCount(const QString& pdf) {
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)$"), QRegularExpression::MultilineOption)
            .match(QString::fromUtf8(run(QStringLiteral("pdfinfo"), {pdf})));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// pdfinfo's "Page size" line of the first page ("595.276 x 841.89 pts (A4)").
inline QString pageSize(const QString& pdf) {
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^Page size:\\s+(.*)$"), QRegularExpression::MultilineOption)
            .match(QString::fromUtf8(run(QStringLiteral("pdfinfo"), {pdf})));
    return m.hasMatch() ? m.captured(1) : QString();
}

inline QString textOf(const QString& pdf) {
    return QString::fromUtf8(run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}));
}

// Every page at `dpi` (pdftoppm), in order.
inline std::vector<QImage> pages(const QString& pdf, int dpi, const QTemporaryDir& dir) {
    const QString prefix = dir.filePath(QStringLiteral("page"));
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"), pdf, prefix});
    std::vector<QImage> out;
    // pdftoppm pads the page numbers to one width, so the names sort in order.
    for (const QString& f : QDir(dir.path()).entryList({QStringLiteral("page-*.png")}, QDir::Files, QDir::Name))
        out.push_back(QImage(dir.filePath(f)));
    return out;
}

// The text of every QR code zbarimg finds in the pictures, one picture
// after the other.
inline QStringList qrCodes(const std::vector<QImage>& pictures, const QTemporaryDir& dir) {
    QStringList files;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const QString file = dir.filePath(QStringLiteral("code-%1.png").arg(i, 4, 10, QLatin1Char('0')));
        if (!pictures[i].save(file))
            return {QStringLiteral("(not saved)")};
        files << file;
    }
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), QStringList{QStringLiteral("--quiet"), QStringLiteral("--raw")} + files);
    if (!zbar.waitForFinished(120000))
        return {QStringLiteral("(zbarimg did not finish)")};
    return QString::fromUtf8(zbar.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace classestest
