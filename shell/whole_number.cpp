/*
 * Folds the text, then reads an optional sign and decimal digits; a failure returns 0, just like a
 * typed 0.
 */
#include "whole_number.h"

#include <QString>
#include <limits>

namespace shell {

std::int32_t readWholeNumber(QStringView text) {
    // NFKC folds full-width digits, signs and the ideographic space to ASCII.
    const QString folded = text.toString().normalized(QString::NormalizationForm_KC).trimmed();
    qsizetype i = 0;
    bool negative = false;
    // NFKC leaves U+2212 unfolded, hence its own test.
    if (i < folded.size() && (folded[i] == u'+' || folded[i] == u'-' || folded[i] == QChar(0x2212))) {
        negative = folded[i] != u'+';
        ++i;
    }
    if (i == folded.size())
        return 0;
    std::int64_t value = 0;
    // One above the maximum lets -2147483648 through the loop; a positive 2147483648 fails the
    // range check after it.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    for (; i < folded.size(); ++i) {
        const char16_t c = folded[i].unicode();
        if (c < u'0' || c > u'9')
            return 0;
        value = value * 10 + (c - u'0');
        // Tested at each digit, so long input cannot overflow 64 bits.
        if (value > limit)
            return 0;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<std::int32_t>::max() || value < std::numeric_limits<std::int32_t>::min())
        return 0;
    return static_cast<std::int32_t>(value);
}

} // namespace shell
