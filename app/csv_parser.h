// Public: `csv::Parser` and `csv::Row`, the game's data tables in their
// dictionary-indexed CSV form:
//
//   id,name          header: column names split at "," (quotes mean nothing)
//   1,2              dictionary of column 0 (one line per column, even empty)
//   a,b              dictionary of column 1 ("," inside double quotes stays)
//   0,1              data row: per column, an index into its dictionary
//   1,0
//
// A row's value in column c is dictionaries[c][indices[c]] (the empty text
// for an index outside it); its key is its value in the first column. Rows
// are kept in file order; a later row with a key already seen is reported on
// standard output and dropped. Any byte text parses: there is no malformed
// input, only cells that read as index 0 and indices that give "". A table
// of more cells (header names, dictionary values and columns x rows) than
// reader.table.maxCells is left empty, with a log line.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace csv {

class Parser;

class Row {
 public:
  Row(const Parser* parser, size_t columns) : parser_(parser), indices_(columns, 0) {}

  // "" when the name is not a column (first match wins) or the index is
  // outside the column's dictionary.
  const std::string& getValue(const std::string& column) const;
  const std::string& getValueAt(size_t i) const;
  const std::vector<std::string>& getHeader() const;
  const std::string& key() const { return getValueAt(0); }
  // "Row dump start : <label>", then "<column>      <value>" per column.
  void dump(const std::string& label) const;

  void setIndex(size_t column, int32_t index) { indices_[column] = index; }
  int32_t index(size_t column) const { return indices_[column]; }

 private:
  const Parser* parser_;
  std::vector<int32_t> indices_;
};

class Parser {
 public:
  explicit Parser(const std::string& text, char separator = ',');
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // Null when no row has the key.
  const Row* getRow(const std::string& key) const;
  size_t rowCount() const { return rows_.size(); }
  size_t columnCount() const { return header_.size(); }
  const std::vector<std::string>& getHeader() const { return header_; }
  const std::string& getHeaderElement(size_t i) const;
  // Rows in file order.
  const std::vector<std::unique_ptr<Row>>& rows() const { return rows_; }
  const std::vector<std::string>& dictionary(size_t column) const { return dictionaries_[column]; }
  const std::string& source() const { return source_; }

  // The value of a cell as formatted stream extraction reads an int: blanks
  // skipped, an optional sign, digits up to the first other character; 0
  // without digits, saturated at the 32-bit limits.
  static int32_t readIndex(const std::string& cell);

 private:
  void parseHeader(const std::string& line);
  void parseRow(const std::string& line);

  std::string source_;  // tables built from text have no source name
  char separator_;
  std::vector<std::string> header_;
  std::vector<std::vector<std::string>> dictionaries_;
  std::vector<std::unique_ptr<Row>> rows_;
  std::unordered_map<std::string, const Row*> byKey_;
  int64_t cellsLeft_;       // of reader.table.maxCells
  bool overBound_ = false;  // then the table is left empty
};

}  // namespace csv
