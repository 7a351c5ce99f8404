#pragma once

// Which sheet of a click a job or a file is.

namespace printing {

// Which sheet of a click this is (1-based) and how many the click makes.
struct SheetNumber {
    int index = 1;
    int count = 1;
};

} // namespace printing
