#pragma once

#include "board.h"

#include <QByteArray>

namespace classes {

// The board to print: A4 landscape. Every page is headed by the class's name
// and the board's date and time (board.now in the machine's time zone); each
// assignment, newest first, starts a page: its kind and count, how many
// pupils have finished, are working, are stuck or have not started, the grid
// of pupils × problems (○, ✕, a grey ✕ mended later, empty), each pupil's
// ○ count, then the class's mistakes in it by kind with the number of pupils.
// Last, the mistakes over every assignment and 「つぎのおすすめ」 per pupil.
// Needs a QGuiApplication (the print font); empty if the PDF could not be made.
QByteArray boardPdf(const Board& board);

} // namespace classes
