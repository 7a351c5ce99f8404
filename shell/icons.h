#pragma once

#include <QIcon>
#include <QPixmap>

namespace shell {

// The window's icon, drawn at 32 x 32 and 16 x 16 pixels.
QIcon applicationIcon();
QPixmap applicationIconPixmap(int size);

// The small printer-with-spanner picture of the printer set-up button, 16 x 16.
QPixmap printerPicture();

} // namespace shell
