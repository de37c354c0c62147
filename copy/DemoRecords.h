#pragma once

#include <span>

// The demo records of a new database: a few dozen records of a household's
// papers, with document paths, links, accents and lines broken by CR LF as
// the program stores them.
struct DemoRecord {
    const char* keywords;
    const char* notes; // lines joined by CR LF
    const char* stamp;
};

// Every demo record, in the order they are numbered. Raises nothing.
std::span<const DemoRecord> demoRecords();
