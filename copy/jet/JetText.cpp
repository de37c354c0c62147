/*
 * Turns the stored bytes of Jet text and memo values into UTF-8, and every code point passes
 * through appendUtf8. fromJet4 reads plain UTF-16LE, or the compressed form after FF FE, where 00
 * bytes switch between one-byte and two-byte runs. Both forms hand their units to appendUnits,
 * which joins surrogate pairs through a pendingHigh that the caller keeps across calls.
 * fromCodePage maps 1252 (and 0) through a local table and other code pages through iconv, one
 * byte at a time.
 */
#include "copy/jet/JetText.h"

#include <cerrno>
#include <iconv.h>
#include <memory>
#include <type_traits>

namespace {

// Windows-1252 at 0x80..0x9F; the five unassigned bytes map to the C1 control of the
// same number, as Windows itself maps them.
constexpr char16_t kCp1252High[32]
    = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
       0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
       0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

// Decodes UTF-16LE units, joining surrogate pairs.
void appendUnits(std::string& out, const unsigned char* p, std::size_t units, char16_t& pendingHigh)
{
    // pendingHigh is passed by reference because the compressed path hands over one unit per call,
    // so a pair can span two calls.
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t u = char16_t(p[2 * i] | (p[2 * i + 1] << 8));
        if (u >= 0xD800 && u <= 0xDBFF) {
            // A second high surrogate before any low one leaves the earlier one unpaired, so it
            // becomes U+FFFD.
            if (pendingHigh)
                JetText::appendUtf8(out, 0xFFFD);
            pendingHigh = u;
            continue;
        }
        if (u >= 0xDC00 && u <= 0xDFFF) {
            if (pendingHigh) {
                // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                JetText::appendUtf8(out, 0x10000 + ((char32_t(pendingHigh) - 0xD800) << 10) + (u - 0xDC00));
                pendingHigh = 0;
            } else {
                JetText::appendUtf8(out, 0xFFFD);
            }
            continue;
        }
        if (pendingHigh) {
            JetText::appendUtf8(out, 0xFFFD);
            pendingHigh = 0;
        }
        JetText::appendUtf8(out, u);
    }
}

} // namespace

void JetText::appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

bool JetText::fromJet4(const unsigned char* data, std::size_t size, std::string& out)
{
    out.clear();
    char16_t pendingHigh = 0;
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        out.reserve(size);
        bool compressed = true;
        std::size_t i = 2;
        while (i < size) {
            // A 00 byte writes nothing and only flips the mode; the mode starts in one-byte runs.
            if (data[i] == 0) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                if (pendingHigh) {
                    appendUtf8(out, 0xFFFD);
                    pendingHigh = 0;
                }
                appendUtf8(out, data[i]);
                ++i;
            } else {
                // A two-byte unit cut off by the end makes the whole value invalid, so no partial
                // text is returned.
                if (i + 1 >= size)
                    return out.clear(), false;
                appendUnits(out, data + i, 1, pendingHigh);
                i += 2;
            }
        }
    } else {
        if (size % 2 != 0)
            return false;
        // Each two-byte unit gives at most three UTF-8 bytes, which is 1.5 times size.
        out.reserve(size + size / 2);
        appendUnits(out, data, size / 2, pendingHigh);
    }
    // A high surrogate at the very end has no partner left.
    if (pendingHigh)
        appendUtf8(out, 0xFFFD);
    return true;
}

std::string JetText::fromCodePage(const unsigned char* data, std::size_t size, int codePage)
{
    std::string out;
    out.reserve(size + size / 4);
    if (codePage == 1252 || codePage == 0) {
        for (std::size_t i = 0; i < size; ++i) {
            const unsigned char b = data[i];
            appendUtf8(out, b >= 0x80 && b < 0xA0 ? char32_t(kCp1252High[b - 0x80]) : char32_t(b));
        }
        return out;
    }
    const std::string name = "CP" + std::to_string(codePage);
    iconv_t raw = iconv_open("UTF-8", name.c_str());
    // Without a converter for this code page, ASCII bytes are kept and every other byte becomes
    // U+FFFD.
    if (raw == iconv_t(-1)) { // NOLINT(performance-no-int-to-ptr): iconv_open's documented failure value
        for (std::size_t i = 0; i < size; ++i)
            appendUtf8(out, data[i] < 0x80 ? char32_t(data[i]) : char32_t(0xFFFD));
        return out;
    }
    // cd closes the handle on every return, while raw is still used for the calls.
    std::unique_ptr<void, IconvCloser> cd(raw);
    // Converting byte by byte means a byte that fails costs one U+FFFD and the rest still convert;
    // 8 bytes hold any one character's UTF-8.
    for (std::size_t i = 0; i < size; ++i) {
        char in[1] = {char(data[i])};
        char buf[8];
        char* ip = in;
        char* op = buf;
        std::size_t il = 1, ol = sizeof buf;
        if (iconv(raw, &ip, &il, &op, &ol) == std::size_t(-1))
            appendUtf8(out, 0xFFFD);
        else
            out.append(buf, std::size_t(op - buf));
    }
    return out;
}
