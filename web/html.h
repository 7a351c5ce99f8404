#pragma once

#include <string>

namespace web {

// Text made safe inside HTML, XML and their attribute values: & < > " ' escaped.
std::string escapeHtml(const std::string& text);

} // namespace web
