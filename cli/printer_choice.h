#pragma once

#include "printing/cups_status.h"
#include "printing/sheet_sink.h"

#include <QPrinter>
#include <QString>

namespace cli {

// Points the printer at the named queue, or with no name at the print
// service's default destination, once the service has said, in time, that
// the queue takes jobs; either way on that queue's default paper. The
// failure names what to do on the command line.
printing::Outcome choosePrinter(QPrinter& printer, printing::PrintServer& server, const QString& name);

} // namespace cli
