// Public: `TableCache`, the process-wide cache of parsed CSV tables by name,
// loaded lazily from "res/data/" + name + ".csv" through the search paths and
// the resource decryption.
//
// Tables are shared: the cache holds one reference, and whoever reads rows
// past the next removal (the Lua rows, a caller iterating while a callback
// may clear the cache) holds another. Removing a table from the cache never
// frees rows that someone still holds.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "app/csv_parser.h"

class TableCache {
 public:
  using Table = std::shared_ptr<const csv::Parser>;

  static TableCache* getInstance();

  // Reads, decrypts and parses the table's file; null when the text is
  // empty (a missing file, or a protected one that did not decrypt).
  Table loadTable(const std::string& name) const;
  // The cached table, loaded and cached on first request; null when there
  // is none (and nothing is cached, so the next request tries again).
  Table getTable(const std::string& name);
  // Replaces what is stored under the name with the table (removes it for
  // null); the table already stored there stays as it is.
  void addTable(const std::string& name, Table table);
  void removeTable(const std::string& name);
  void removeAllTables();

  // "" when the table or the row is missing.
  std::string getTableValue(const std::string& table, const std::string& key, const std::string& column);
  // Column B of the first row (in file order) whose column A is value.
  std::string findTableValue(const std::string& table, const std::string& columnA, const std::string& value,
                             const std::string& columnB);

  bool isCached(const std::string& name) const { return tables_.count(name) != 0; }

 private:
  TableCache() = default;
  std::unordered_map<std::string, Table> tables_;
};
