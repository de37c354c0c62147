#pragma once

#include <cstddef>
#include <string>

// Turns the stored bytes of a Jet text or memo value into UTF-8.
class JetText {
public:
    // Jet 4 and .accdb text: UTF-16LE, pairs of surrogates joined into one character;
    // a value that starts with FF FE is compressed (runs of one-byte characters of
    // U+0001..U+00FF and runs of two-byte units, each 00 byte switching between them).
    // An unpaired surrogate becomes U+FFFD. Returns false (and leaves out empty) when
    // the bytes cannot be such text (an odd count of bytes in a two-byte run).
    static bool fromJet4(const unsigned char* data, std::size_t size, std::string& out);

    // Jet 3 text: one byte a character in the file's code page. Code page 1252 (and 0,
    // which old files write for it) is decoded here; other code pages through iconv,
    // and a byte that they cannot map becomes U+FFFD. Raises nothing.
    static std::string fromCodePage(const unsigned char* data, std::size_t size, int codePage);

    // Appends code point cp in UTF-8; raises nothing.
    static void appendUtf8(std::string& out, char32_t cp);
};
