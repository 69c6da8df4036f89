#include "app/csv_parser.h"

#include <cctype>
#include <cstdio>

#include "platform/engine/log.h"
#include "platform/engine/reader_limits.h"

namespace csv {
namespace {

const std::string kEmpty;

// Splits at every separator outside double quotes; a quote toggles the
// quoted state and stays in the value; the part after the last separator is
// always a value. At most maxParts values are made (a line of separators
// alone would make 32 bytes of strings per byte): *complete says whether
// the line held no more.
std::vector<std::string> splitQuoted(const std::string& line, char separator, size_t maxParts, bool* complete) {
  std::vector<std::string> parts;
  std::string current;
  bool quoted = false;
  *complete = true;
  if (maxParts == 0) {
    *complete = false;
    return parts;
  }
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == separator && !quoted) {
      parts.push_back(std::move(current));
      current.clear();
      if (parts.size() == maxParts) {
        *complete = false;
        return parts;
      }
      continue;
    }
    current += c;
  }
  parts.push_back(std::move(current));
  return parts;
}

}  // namespace

const std::string& Row::getValueAt(size_t i) const {
  if (i >= indices_.size()) return kEmpty;
  const std::vector<std::string>& dict = parser_->dictionary(i);
  const int32_t index = indices_[i];
  if (index < 0 || static_cast<size_t>(index) >= dict.size()) return kEmpty;
  return dict[static_cast<size_t>(index)];
}

const std::string& Row::getValue(const std::string& column) const {
  const std::vector<std::string>& header = parser_->getHeader();
  for (size_t i = 0; i < header.size(); ++i) {
    if (header[i] == column) return getValueAt(i);
  }
  return kEmpty;
}

const std::vector<std::string>& Row::getHeader() const { return parser_->getHeader(); }

void Row::dump(const std::string& label) const {
  std::printf("Row dump start : %s\n", label.c_str());
  const std::vector<std::string>& header = parser_->getHeader();
  for (size_t i = 0; i < header.size(); ++i) std::printf("%s      %s\n", header[i].c_str(), getValueAt(i).c_str());
}

int32_t Parser::readIndex(const std::string& cell) {
  size_t i = 0;
  while (i < cell.size() && std::isspace(static_cast<unsigned char>(cell[i]))) ++i;
  bool negative = false;
  if (i < cell.size() && (cell[i] == '+' || cell[i] == '-')) negative = cell[i++] == '-';
  int64_t value = 0;
  for (; i < cell.size() && cell[i] >= '0' && cell[i] <= '9'; ++i) {
    value = value * 10 + (cell[i] - '0');
    if (value > INT64_C(1) << 32) break;  // far past either limit: the rest cannot bring it back
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

Parser::Parser(const std::string& text, char separator)
    : separator_(separator), cellsLeft_(vx::readerLimit(vx::ReaderLimit::TableMaxCells)) {
  enum class Stage { Header, Dictionaries, Rows } stage = Stage::Header;
  size_t dictionaryLine = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const bool last = end == text.size();
    start = end + 1;
    if (last && line.empty()) break;  // no line after the final line break
    switch (stage) {
      case Stage::Header:
        if (line.empty()) break;
        parseHeader(line);
        stage = header_.empty() ? Stage::Rows : Stage::Dictionaries;
        break;
      case Stage::Dictionaries: {
        bool complete = true;
        dictionaries_[dictionaryLine] = splitQuoted(line, ',', static_cast<size_t>(cellsLeft_), &complete);
        cellsLeft_ -= static_cast<int64_t>(dictionaries_[dictionaryLine].size());
        if (!complete) overBound_ = true;
        if (++dictionaryLine == header_.size()) stage = Stage::Rows;
        break;
      }
      case Stage::Rows:
        if (!line.empty()) parseRow(line);
        break;
    }
    if (overBound_) {
      // A part of a table is no table: its rows would index the wrong values.
      vx::log("CSVparser: the table has more than %lld cells (%s); left empty",
              static_cast<long long>(vx::readerLimit(vx::ReaderLimit::TableMaxCells)),
              vx::readerLimitKey(vx::ReaderLimit::TableMaxCells));
      header_.clear();
      dictionaries_.clear();
      rows_.clear();
      byKey_.clear();
      return;
    }
  }
  if (stage == Stage::Header) std::printf("CSVparser No Data in pure content\n");
}

void Parser::parseHeader(const std::string& line) {
  // Fields up to each separator: a separator at the very end adds no column.
  size_t start = 0;
  while (start < line.size()) {
    if (cellsLeft_ <= 0) {
      overBound_ = true;
      return;
    }
    size_t end = line.find(separator_, start);
    if (end == std::string::npos) end = line.size();
    header_.push_back(line.substr(start, end - start));
    --cellsLeft_;
    start = end + 1;
  }
  dictionaries_.resize(header_.size());
}

void Parser::parseRow(const std::string& line) {
  if (cellsLeft_ < static_cast<int64_t>(header_.size())) {
    overBound_ = true;
    return;
  }
  cellsLeft_ -= static_cast<int64_t>(header_.size());
  auto row = std::make_unique<Row>(this, header_.size());
  bool complete = true;  // cells past the columns are not read
  const std::vector<std::string> cells = splitQuoted(line, ',', header_.size(), &complete);
  for (size_t i = 0; i < cells.size() && i < header_.size(); ++i) row->setIndex(i, readIndex(cells[i]));
  const std::string& key = row->key();
  if (byKey_.count(key) != 0) {
    std::printf("%s\n%s\nCSVparser duplicate key , Row leak !\n", source_.c_str(), line.c_str());
    return;
  }
  byKey_.emplace(key, row.get());
  rows_.push_back(std::move(row));
}

const Row* Parser::getRow(const std::string& key) const {
  auto it = byKey_.find(key);
  return it == byKey_.end() ? nullptr : it->second;
}

const std::string& Parser::getHeaderElement(size_t i) const { return i < header_.size() ? header_[i] : kEmpty; }

}  // namespace csv
