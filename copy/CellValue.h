#pragma once

#include <cstdint>
#include <string>

// One value of a record as it travels from a source to a sink: the storage
// classes of SQLite, which hold every value the copy meets. Text is UTF-8 as far
// as the source gives it; its bytes are carried unchanged, valid or not.
struct CellValue {
    enum class Kind : std::uint8_t { Null = 0, Integer = 1, Real = 2, Text = 3, Blob = 4 };

    Kind kind = Kind::Null;
    std::int64_t integer = 0;
    double real = 0;
    std::string bytes; // Text and Blob

    static CellValue null() { return {}; }
    static CellValue ofInteger(std::int64_t v)
    {
        CellValue c;
        c.kind = Kind::Integer;
        c.integer = v;
        return c;
    }
    static CellValue ofReal(double v)
    {
        CellValue c;
        c.kind = Kind::Real;
        c.real = v;
        return c;
    }
    static CellValue ofText(std::string v)
    {
        CellValue c;
        c.kind = Kind::Text;
        c.bytes = std::move(v);
        return c;
    }
    static CellValue ofBlob(std::string v)
    {
        CellValue c;
        c.kind = Kind::Blob;
        c.bytes = std::move(v);
        return c;
    }

    bool isNull() const { return kind == Kind::Null; }
    bool operator==(const CellValue& o) const
    {
        if (kind != o.kind)
            return false;
        switch (kind) {
        case Kind::Null:
            return true;
        case Kind::Integer:
            return integer == o.integer;
        case Kind::Real:
            return real == o.real || (real != real && o.real != o.real);
        default:
            return bytes == o.bytes;
        }
    }
};
