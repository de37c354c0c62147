#pragma once

// The two tables that the program works on. Id of the main table is assigned by
// the engine; the merge table takes every value as given, Id included.
inline constexpr const char* kKampelorivandraSchema = "CREATE TABLE Kampelorivandra_tab1 ("
                                                      " Id INTEGER PRIMARY KEY AUTOINCREMENT,"
                                                      " Steekweoorden TEXT,"
                                                      " Aantek TEXT,"
                                                      " Stamp TEXT);"
                                                      "CREATE TABLE Kampelorivandra_tab1_1 ("
                                                      " Id INTEGER,"
                                                      " Steekweoorden TEXT,"
                                                      " Aantek TEXT,"
                                                      " Stamp TEXT);";
