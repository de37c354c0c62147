#pragma once

#include <string>
#include <string_view>

// COPY's text format, in which records go to and from a server in bulk.
namespace CopyText {

// Appends bytes as one field: a backslash, a line feed, a carriage return and
// a tab escaped, every other byte as it is. (NULL is the field "\N".)
void appendEscaped(std::string& out, std::string_view bytes);

} // namespace CopyText
