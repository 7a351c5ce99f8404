#pragma once

#include <string>

// The body both servers send: 50 KiB, about a one-sheet PDF's size, of
// bytes that no compression along the way could shrink much.
inline std::string fixedBody() {
    std::string body(50 * 1024, '\0');
    unsigned state = 12345;
    for (char& c : body) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    return body;
}
