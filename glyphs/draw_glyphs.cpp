// Draws the hand-written glyph pictures of the worksheets from the Klee One
// font (Debian package fonts-klee, SIL Open Font License), with a pencil
// texture laid over the strokes, and writes them as 8-bit grey PNG files.
//
//   draw_glyphs <output-dir> [--sheet <contact-sheet.png>]
//
// Every random choice comes from a fixed per-picture seed, so a run draws the
// same files again.

#include <QByteArray>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QString>
#include <QStringList>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr auto kFontFile = "/usr/share/fonts/truetype/klee/KleeOne-SemiBold.ttf";

// Outlines are taken at this pixel size and scaled afterwards; large enough
// that flattening the curves into polygons loses nothing visible.
constexpr double kOutlinePixelSize = 1000.0;

// Pictures are drawn at this many times their size in each direction and then
// averaged down, which gives the soft, anti-aliased edge of a pencil line.
constexpr int kSupersample = 4;

// Grey level (0 black, 255 white) of the darkest graphite.
constexpr double kInkGrey = 48.0;

constexpr QSize kGlyphSize{101, 142};
constexpr QSize kWordSize{300, 100};
constexpr QSize kParenSize{35, 113};

// Share of the picture height that a digit's ink fills: four fifths, leaving
// about a tenth blank above and below.
constexpr double kDigitInkShare = 0.80;

enum class Fit {
    Digit, // common digit scale, centred
    Sign,  // digit scale times the sign's own factor, centred on the digits' middle
    Word,  // fills most of its box
    Paren, // fills most of its height
};

struct Picture {
    const char* file;
    const char16_t* text;
    Fit fit;
    QSize size;
    double signFactor = 1.0;  // Fit::Sign only: size against the font's own sign
    double tiltDegrees = 0.0; // a hand never writes quite upright
    // Pen width, in picture pixels, added around the outline: the header is
    // drawn smaller than the digits, and its strokes would come out thinner.
    double emboldenPixels = 0.0;
};

// The order is the glyph code order (0..14), then the header pictures.
const std::array<Picture, 18> kPictures{{
    {"digit-0.png", u"0", Fit::Digit, kGlyphSize, 1.0, -1.2},
    {"digit-1.png", u"1", Fit::Digit, kGlyphSize, 1.0, 0.8},
    {"digit-2.png", u"2", Fit::Digit, kGlyphSize, 1.0, -0.6},
    {"digit-3.png", u"3", Fit::Digit, kGlyphSize, 1.0, 1.0},
    {"digit-4.png", u"4", Fit::Digit, kGlyphSize, 1.0, -0.9},
    {"digit-5.png", u"5", Fit::Digit, kGlyphSize, 1.0, 0.5},
    {"digit-6.png", u"6", Fit::Digit, kGlyphSize, 1.0, -1.0},
    {"digit-7.png", u"7", Fit::Digit, kGlyphSize, 1.0, 1.2},
    {"digit-8.png", u"8", Fit::Digit, kGlyphSize, 1.0, -0.4},
    {"digit-9.png", u"9", Fit::Digit, kGlyphSize, 1.0, 0.9},
    {"sign-equals.png", u"=", Fit::Sign, kGlyphSize, 1.0, -1.0},
    {"sign-plus.png", u"+", Fit::Sign, kGlyphSize, 1.0, 0.8},
    // The font's own minus is a short dash; the full-width one, drawn
    // smaller, is as long as the plus sign's bar and as thick as a stroke.
    {"sign-minus.png", u"\uFF0D", Fit::Sign, kGlyphSize, 0.74, -0.8},
    {"sign-times.png", u"\u00D7", Fit::Sign, kGlyphSize, 1.0, 1.0},
    {"sign-divide.png", u"\u00F7", Fit::Sign, kGlyphSize, 1.0, -0.7},
    {"name-word.png", u"\u306A\u307E\u3048", Fit::Word, kWordSize, 1.0, -0.8, 2.0},
    {"paren-open.png", u"\uFF08", Fit::Paren, kParenSize, 1.0, 0.0, 1.5},
    {"paren-close.png", u"\uFF09", Fit::Paren, kParenSize, 1.0, 0.0, 1.5},
}};

// Integer hash of a lattice point (a variant of the lowbias32 mixer), so the
// noise is the same on every machine and needs no random engine.
std::uint32_t hash(std::int32_t x, std::int32_t y, std::uint32_t seed) {
    std::uint32_t h =
        seed * 0x9E3779B1u ^ static_cast<std::uint32_t>(x) * 0x85EBCA77u ^ static_cast<std::uint32_t>(y) * 0xC2B2AE3Du;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

// Smooth value noise in 0..1 with features about one unit apart.
double valueNoise(double x, double y, std::uint32_t seed) {
    const double fx = std::floor(x);
    const double fy = std::floor(y);
    const auto ix = static_cast<std::int32_t>(fx);
    const auto iy = static_cast<std::int32_t>(fy);
    const auto smooth = [](double t) { return t * t * (3.0 - 2.0 * t); };
    const double tx = smooth(x - fx);
    const double ty = smooth(y - fy);
    const auto at = [&](std::int32_t dx, std::int32_t dy) { return hash(ix + dx, iy + dy, seed) / 4294967295.0; };
    const double top = at(0, 0) + (at(1, 0) - at(0, 0)) * tx;
    const double bottom = at(0, 1) + (at(1, 1) - at(0, 1)) * tx;
    return top + (bottom - top) * ty;
}

// The outline of a text in the font, with its pen position starting at 0.
QPainterPath outlineOf(const QRawFont& font, const QString& text) {
    const QList<quint32> glyphs = font.glyphIndexesForString(text);
    const QList<QPointF> advances = font.advancesForGlyphIndexes(glyphs);
    QPainterPath path;
    QPointF pen;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        path.addPath(font.pathForGlyph(glyphs[i]).translated(pen));
        pen += advances[i];
    }
    return path;
}

// Lets the outline wander by a fraction of a pixel, as a hand-held pencil
// does: every edge is cut into short pieces and each point is moved along a
// smooth noise field, so neighbouring points move together.
QPainterPath wobble(const QPainterPath& path, double amplitude, double period, std::uint32_t seed) {
    QPainterPath out;
    out.setFillRule(path.fillRule());
    constexpr double kMaxStep = 2.0;
    for (const QPolygonF& ring : path.toSubpathPolygons()) {
        QPolygonF moved;
        for (qsizetype i = 0; i + 1 < ring.size(); ++i) {
            const QPointF a = ring[i];
            const QPointF b = ring[i + 1];
            const int steps = std::max(1, static_cast<int>(std::ceil(QLineF(a, b).length() / kMaxStep)));
            for (int s = 0; s < steps; ++s) {
                const QPointF p = a + (b - a) * (static_cast<double>(s) / steps);
                const double dx = valueNoise(p.x() / period, p.y() / period, seed) - 0.5;
                const double dy = valueNoise(p.x() / period, p.y() / period, seed + 7) - 0.5;
                moved << p + QPointF(dx, dy) * (2.0 * amplitude);
            }
        }
        out.addPolygon(moved);
        out.closeSubpath();
    }
    return out;
}

// Fills the outline (in picture pixels) with textured graphite on white.
QImage pencil(const QPainterPath& outline, QSize size, double emboldenPixels, std::uint32_t seed) {
    const int s = kSupersample;
    const QTransform up = QTransform::fromScale(s, s);
    const QPainterPath big = wobble(up.map(outline), 0.35 * s, 6.0 * s, seed);

    QImage coverage(size * s, QImage::Format_Grayscale8);
    coverage.fill(0);
    {
        QPainter p(&coverage);
        p.setRenderHint(QPainter::Antialiasing);
        if (emboldenPixels > 0.0)
            p.setPen(QPen(Qt::white, emboldenPixels * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        else
            p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPath(big);
    }

    // Darkness of each picture pixel, 0 (paper) to 1 (darkest graphite).
    std::vector<double> dark(static_cast<std::size_t>(size.width() * size.height()), 0.0);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            double sum = 0.0;
            for (int sy = 0; sy < s; ++sy) {
                const uchar* line = coverage.constScanLine(y * s + sy);
                for (int sx = 0; sx < s; ++sx) {
                    const int bx = x * s + sx;
                    const int by = y * s + sy;
                    const double c = line[bx] / 255.0;
                    if (c == 0.0)
                        continue;
                    // The grain of the paper: graphite catches on its tooth
                    // and skips its hollows, a little under a pixel apart.
                    const double tooth = valueNoise(bx / 3.0, by / 3.0, seed + 11);
                    const double grain = 0.62 + 0.38 * std::clamp((tooth - 0.15) / 0.6, 0.0, 1.0);
                    sum += c * grain;
                }
            }
            // The pressure of the hand changes slowly along a stroke.
            const double pressure = 0.80 + 0.20 * valueNoise(x / 14.0, y / 14.0, seed + 23);
            dark[static_cast<std::size_t>(y * size.width() + x)] = sum / (s * s) * pressure;
        }
    }

    QImage out(size, QImage::Format_Grayscale8);
    for (int y = 0; y < size.height(); ++y) {
        uchar* line = out.scanLine(y);
        for (int x = 0; x < size.width(); ++x) {
            // A touch of blur: graphite smudges a little past the stroke.
            double blurred = 0.0;
            double weight = 0.0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= size.width() || ny >= size.height())
                        continue;
                    const double w = (dx == 0 ? 2.0 : 1.0) * (dy == 0 ? 2.0 : 1.0);
                    blurred += w * dark[static_cast<std::size_t>(ny * size.width() + nx)];
                    weight += w;
                }
            }
            const double d = 0.75 * dark[static_cast<std::size_t>(y * size.width() + x)] + 0.25 * blurred / weight;
            line[x] = static_cast<uchar>(std::lround(255.0 - std::clamp(d, 0.0, 1.0) * (255.0 - kInkGrey)));
        }
    }
    return out;
}

// Places an outline: scaled by `scale`, tilted, with its ink centred on `centre`.
QPainterPath place(const QPainterPath& outline, double scale, double tiltDegrees, QPointF centre) {
    const QPointF inkCentre = outline.boundingRect().center();
    QTransform t;
    t.translate(centre.x(), centre.y());
    t.rotate(tiltDegrees);
    t.scale(scale, scale);
    t.translate(-inkCentre.x(), -inkCentre.y());
    return t.map(outline);
}

struct Drawn {
    const char* file;
    QImage image;
};

std::optional<std::vector<Drawn>> drawAll() {
    const QRawFont font(QString::fromLatin1(kFontFile), kOutlinePixelSize);
    if (!font.isValid()) {
        std::fprintf(stderr, "draw_glyphs: cannot read %s (apt-get install fonts-klee)\n", kFontFile);
        return std::nullopt;
    }

    // One scale for all digits and signs, so their strokes are equally thick:
    // the tallest digit fills the digit share of the picture height.
    double tallestDigit = 0.0;
    for (const Picture& pic : kPictures)
        if (pic.fit == Fit::Digit)
            tallestDigit =
                std::max(tallestDigit, outlineOf(font, QString::fromUtf16(pic.text)).boundingRect().height());
    const double digitScale = kDigitInkShare * kGlyphSize.height() / tallestDigit;

    std::vector<Drawn> drawn;
    std::uint32_t seed = 1;
    for (const Picture& pic : kPictures) {
        const QPainterPath outline = outlineOf(font, QString::fromUtf16(pic.text));
        const QSizeF ink = outline.boundingRect().size();
        const QSizeF box = pic.size;
        double scale = digitScale;
        switch (pic.fit) {
        case Fit::Digit:
            break;
        case Fit::Sign:
            scale = digitScale * pic.signFactor;
            break;
        case Fit::Word:
            scale = std::min(0.70 * box.height() / ink.height(), 0.88 * box.width() / ink.width());
            break;
        case Fit::Paren:
            scale = std::min(0.86 * box.height() / ink.height(), 0.70 * box.width() / ink.width());
            break;
        }
        const QPointF centre(box.width() / 2.0, box.height() / 2.0);
        drawn.push_back(
            {pic.file, pencil(place(outline, scale, pic.tiltDegrees, centre), pic.size, pic.emboldenPixels, seed)});
        seed += 101;
    }
    return drawn;
}

// All pictures on one page for a look by eye: each at its own size, then the
// digits and the sign stretched into print-sized boxes as on a worksheet.
QImage contactSheet(const std::vector<Drawn>& drawn) {
    constexpr int kPad = 12;
    QImage sheet(1400, 760, QImage::Format_RGB32);
    sheet.fill(QColor(235, 235, 245));
    QPainter p(&sheet);
    int x = kPad;
    int y = kPad;
    for (const Drawn& d : drawn) {
        if (x + d.image.width() + kPad > sheet.width()) {
            x = kPad;
            y += kGlyphSize.height() + kPad;
        }
        p.drawImage(x, y, d.image);
        x += d.image.width() + kPad;
    }

    // A worksheet problem, 305 x 4, in boxes of 95 x 136 device pixels.
    const QSize box(95, 136);
    const int top = y + kGlyphSize.height() + 2 * kPad;
    p.fillRect(QRect(kPad, top - kPad / 2, 7 * box.width(), 3 * box.height()), Qt::white);
    const auto glyph = [&](int code, int column, int row) {
        p.drawImage(QRect(QPoint(kPad + column * box.width(), top + row * box.height()), box),
                    drawn[static_cast<std::size_t>(code)].image);
    };
    glyph(3, 2, 0);
    glyph(0, 3, 0);
    glyph(5, 4, 0);
    glyph(13, 1, 1);
    glyph(4, 4, 1);
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(kPad + box.width(), top + 2 * box.height() + box.height() / 6, kPad + 5 * box.width(),
               top + 2 * box.height() + box.height() / 6);
    p.drawImage(QRect(kPad + 7 * box.width(), top, 3 * box.height(), box.height()), drawn[15].image);
    // The name header: the word three boxes wide, the parentheses a third of
    // a glyph box wide, with room for the pupil's name between them.
    const int headerLeft = kPad + 7 * box.width();
    p.drawImage(QRect(headerLeft, top, 3 * box.height(), box.height()), drawn[15].image);
    p.drawImage(QRect(headerLeft + 3 * box.height(), top, box.width() / 3, box.height()), drawn[16].image);
    p.drawImage(QRect(headerLeft + 3 * box.height() + 200, top, box.width() / 3, box.height()), drawn[17].image);
    return sheet;
}

} // namespace

int main(int argc, char* argv[]) {
    // Drawing needs no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QStringList args = QGuiApplication::arguments().mid(1);
    QString sheetFile;
    QString outputDir;
    bool usable = true;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--sheet") && i + 1 < args.size())
            sheetFile = args[++i];
        else if (outputDir.isEmpty() && !args[i].startsWith(QLatin1Char('-')))
            outputDir = args[i];
        else
            usable = false;
    }
    if (!usable || outputDir.isEmpty()) {
        std::fprintf(stderr, "usage: draw_glyphs <output-dir> [--sheet <contact-sheet.png>]\n");
        return 2;
    }

    const auto drawn = drawAll();
    if (!drawn)
        return 1;
    const QDir dir(outputDir);
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "draw_glyphs: cannot create %s\n", qPrintable(outputDir));
        return 1;
    }
    for (const Drawn& d : *drawn) {
        const QString path = dir.filePath(QString::fromLatin1(d.file));
        if (!d.image.save(path, "PNG")) {
            std::fprintf(stderr, "draw_glyphs: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    if (!sheetFile.isEmpty() && !contactSheet(*drawn).save(sheetFile, "PNG")) {
        std::fprintf(stderr, "draw_glyphs: cannot write %s\n", qPrintable(sheetFile));
        return 1;
    }
    return 0;
}
