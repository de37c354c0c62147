#pragma once

#include <memory>
#include <string>

class Connection;

// The generated databases that the benchmarks read, made on first use in the
// bench-data folder beside the benchmark executable.
namespace BenchData {

// Sets the folder where the databases are kept; call once before the others.
void setFolder(const std::string& folder);

// The path of a database of the given number of generated records (those of
// kampelo-makedb --records), made when it is missing. Exits the process when
// it cannot be made.
std::string generated(long records);

// The same records, of which one in 41 also holds a word in another script
// (Straße, Σοφία, Москва, 東京, 📎 bijlage) or with the Kelvin sign or long s,
// so that every kind of search term finds something. Made from generated()
// when missing; exits the process when it cannot be made.
std::string withTerms(long records);

// The program's connection to the database at path, opened. Raises EngineError
// when it cannot be opened.
std::unique_ptr<Connection> connect(const std::string& path);

// The resident memory of this process now, in MiB.
double residentMiB();

} // namespace BenchData
