#pragma once

#include <QStringView>
#include <cstdint>

namespace shell {

// Reads the sheet-count box's text as a whole number. Blanks around the number
// are ignored and full-width digits and signs (as a Japanese input method types
// them) count like their ASCII forms. Anything else that is not a whole number
// fitting 32 bits (an empty box, a lone sign, a decimal, trailing letters, a
// number too large) reads as 0.
std::int32_t readWholeNumber(QStringView text);

} // namespace shell
