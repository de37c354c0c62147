// Decoding of stored Jet text: UTF-16 with surrogate pairs, compressed runs, the
// code page of Jet 3 files.

#include "copy/jet/JetText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Raw stored bytes, whether fromJet4 should succeed, and the UTF-8 it should produce.
struct Jet4Case {
    const char* name;
    std::string bytes;
    bool ok;
    std::string utf8;
};

// Lets gtest name a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const Jet4Case& c, std::ostream* os)
{
    *os << c.name;
}

class Jet4Text : public ::testing::TestWithParam<Jet4Case> { };

TEST_P(Jet4Text, DecodesToUtf8)
{
    std::string out;
    const auto& c = GetParam();
    // The output is checked even when decoding fails; each failing case expects it to be empty.
    EXPECT_EQ(JetText::fromJet4(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), out), c.ok);
    EXPECT_EQ(out, c.utf8);
}

using namespace std::string_literals;

// Without the FF FE marker the bytes are UTF-16LE, so "a\0\xE4\0\xAC\x20" is a, ä, €. An unpaired
// surrogate becomes U+FFFD (EF BF BD) and decoding goes on. An odd length fails. After the marker,
// characters take one byte, and each 00 toggles between one-byte and two-byte runs.
// "a\0\xAC\x20\0b" is therefore a, €, b, and a two-byte run cut after one byte fails. FE FF in the
// other order is no marker and reads as U+FFFE.
INSTANTIATE_TEST_SUITE_P(Cases, Jet4Text,
                         ::testing::Values(Jet4Case{"Empty", ""s, true, ""},
                                           Jet4Case{"Plain", "a\0\xE4\0\xAC\x20"s, true, "aä€"},
                                           Jet4Case{"SurrogatePair", "\x3D\xD8\x00\xDE"s, true, "😀"},
                                           Jet4Case{"LoneHighSurrogate",
                                                    "\x3D\xD8"
                                                    "a\0"s,
                                                    true,
                                                    "\xEF\xBF\xBD"
                                                    "a"},
                                           Jet4Case{"LoneLowSurrogate", "\x00\xDE"s, true, "\xEF\xBF\xBD"},
                                           Jet4Case{"OddLength", "a\0b"s, false, ""},
                                           Jet4Case{"Compressed",
                                                    "\xFF\xFE"
                                                    "ab\xE4"s,
                                                    true, "abä"},
                                           Jet4Case{"CompressedEmpty", "\xFF\xFE"s, true, ""},
                                           Jet4Case{"CompressedRuns",
                                                    "\xFF\xFE"
                                                    "a\0\xAC\x20\0b"s,
                                                    true, "a€b"},
                                           Jet4Case{"CompressedRunWithPair",
                                                    "\xFF\xFE"
                                                    "x\0\x3D\xD8\x01\xDE"s,
                                                    true, "x😁"},
                                           Jet4Case{"CompressedCutInARun",
                                                    "\xFF\xFE"
                                                    "a\0\xAC"s,
                                                    false, ""},
                                           Jet4Case{"NotCompressedWithoutMarker", "\xFE\xFF"s, true, "\xEF\xBF\xBE"}),
                         [](const ::testing::TestParamInfo<Jet4Case>& i) { return std::string(i.param.name); });

TEST(CodePageText, Windows1252IncludingItsHighRange)
{
    // In 1252, 0x80 is € and 0x9F is Ÿ. 0x81 has no character there and comes out as U+0081 (C2
    // 81), while E9 and FF are é and ÿ.
    const std::string bytes = "a\x80\x81\x9F\xE9\xFF";
    EXPECT_EQ(JetText::fromCodePage(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 1252),
              "a€\xC2\x81Ÿéÿ");
}

TEST(CodePageText, OtherCodePagesGoThroughIconv)
{
    const std::string bytes = "\xC4\xE4"; // Cyrillic Д д in 1251
    // Code page 1251 is not the 1252 case, so it is converted through iconv, per the test name.
    EXPECT_EQ(JetText::fromCodePage(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 1251), "Дд");
}

} // namespace
