#pragma once

// The failures the printer set-up and the print job share, in the window's
// words (internal to printing/).

#include "print_result.h"

#include <QString>

namespace printing {

// A failure the printer set-up may mend: the cause, then the set-up hint.
PrintResult failure(PrintStatus status, const QString& what);

// A failure the printer set-up cannot mend.
PrintResult plainFailure(PrintStatus status, const QString& what);

// The text with the service's detail in brackets, when there is one.
QString withDetail(const QString& text, const QString& detail);

PrintResult noAnswer();
PrintResult noPrinter();
// Another printer chosen in the set-up cannot mend a service that is down.
PrintResult serviceDown();

} // namespace printing
