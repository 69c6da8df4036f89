// The dictionary-indexed CSV form: the header and dictionary rules, the
// quote toggle, cells beyond or short of the columns, duplicate keys and
// the parser's texts, and input no table was ever written as.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/csv_parser.h"
#include "platform/engine/log.h"
#include "platform/engine/reader_limits.h"
#include "tests/support/fuzz.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

const char kIdName[] = "id,name\n1,2\na,b\n0,1\n1,0\n";

TEST(CsvParser, HeaderDictionariesAndIndexRows) {
  CaptureStdout();
  csv::Parser p(kIdName);
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(p.columnCount(), 2u);
  EXPECT_EQ(p.rowCount(), 2u);
  EXPECT_EQ(p.getHeaderElement(1), "name");
  EXPECT_EQ(p.getHeaderElement(2), "");
  ASSERT_NE(p.getRow("1"), nullptr);
  ASSERT_NE(p.getRow("2"), nullptr);
  EXPECT_EQ(p.getRow("1")->getValue("name"), "b");
  EXPECT_EQ(p.getRow("2")->getValue("name"), "a");
  EXPECT_EQ(p.getRow("2")->getValueAt(0), "2");
  EXPECT_EQ(p.getRow("2")->getValueAt(2), "");
  EXPECT_EQ(p.getRow("1")->getValue("nope"), "");
  EXPECT_EQ(p.getRow("3"), nullptr);
  // File order is the row store's order.
  EXPECT_EQ(p.rows()[0]->key(), "1");
  EXPECT_EQ(p.rows()[1]->key(), "2");
}

TEST(CsvParser, LineAndFieldRules) {
  struct Case {
    const char* text;
    const char* row;     // key of the row to read
    const char* column;
    const char* value;
  };
  const Case cases[] = {
      // Quotes toggle the quoted state and stay in the value.
      {"id,v\n1\n\"x,y\",z\n0,0\n", "1", "v", "\"x,y\""},
      {"id,v\n1\n\"x,y\",z\n0,1\n", "1", "v", "z"},
      // CR LF lines; blank lines before the header and between rows.
      {"\r\n\nid,v\r\n1\r\nq\r\n\r\n0,0\r\n", "1", "v", "q"},
      // An empty dictionary line is one empty value; it still counts.
      {"id,v,w\n1\n\nlast\n0,0,0\n", "1", "w", "last"},
      // Extra cells ignored, missing cells read index 0.
      {"id,v\n1,2\nA,B\n1,1,1,1\n", "2", "v", "B"},
      {"id,v\n1,2\nA,B\n1\n", "2", "v", "A"},
      // A header ending in a separator adds no column; two in a row add one.
      {"id,\n1\n0\n", "1", "id", "1"},
      {"id,,v\n1\nx\ny\n0,0,0\n", "1", "v", "y"},
      // Cells read like stream extraction: blanks, sign, digits, then stop.
      {"id,v\n1\nA,B,C\n0, 2x\n", "1", "v", "C"},
      {"id,v\n1\nA,B\n0,+1\n", "1", "v", "B"},
      {"id,v\n1\nA,B\n0,abc\n", "1", "v", "A"},
      // An index outside the dictionary reads as the empty text.
      {"id,v\n1\nA\n0,-1\n", "1", "v", ""},
      {"id,v\n1\nA\n0,99999999999999999999\n", "1", "v", ""},
      // The last line needs no line break.
      {"id,v\n1\nA,B\n0,1", "1", "v", "B"},
  };
  for (const Case& c : cases) {
    csv::Parser p(c.text);
    const csv::Row* row = p.getRow(c.row);
    ASSERT_NE(row, nullptr) << c.text;
    EXPECT_EQ(row->getValue(c.column), c.value) << c.text;
  }
  EXPECT_EQ(csv::Parser::readIndex(" -12z"), -12);
  EXPECT_EQ(csv::Parser::readIndex("99999999999"), INT32_MAX);
  EXPECT_EQ(csv::Parser::readIndex("-99999999999"), INT32_MIN);
  EXPECT_EQ(csv::Parser::readIndex(""), 0);
}

TEST(CsvParser, DuplicateKeysKeepTheFirstAndSayWhichLine) {
  CaptureStdout();
  csv::Parser p("id,v\n1\nfirst,second\n0,0\n0,1\n");
  EXPECT_EQ(GetCapturedStdout(), "\n0,1\nCSVparser duplicate key , Row leak !\n");
  EXPECT_EQ(p.rowCount(), 1u);
  EXPECT_EQ(p.getRow("1")->getValue("v"), "first");
}

TEST(CsvParser, TextWithoutAHeaderHasNoColumns) {
  for (const char* text : {"", "\n", "\r\n\n\r\n"}) {
    CaptureStdout();
    csv::Parser p(text);
    EXPECT_EQ(GetCapturedStdout(), "CSVparser No Data in pure content\n") << text;
    EXPECT_EQ(p.columnCount(), 0u);
    EXPECT_EQ(p.rowCount(), 0u);
  }
}

TEST(CsvParser, DumpWritesEveryColumn) {
  csv::Parser p(kIdName);
  CaptureStdout();
  p.getRow("1")->dump("mine");
  EXPECT_EQ(GetCapturedStdout(), "Row dump start : mine\nid      1\nname      b\n");
}

TEST(CsvParser, BytesNoTableWasWrittenAsStillParse) {
  // Unbalanced quotes, zero bytes, a header only, dictionaries cut short.
  const std::string texts[] = {
      std::string("id,v\n\"1\n\"a\n0,0\n"), std::string("id\0x,v\n\0\n\0\n0\0,0\n", 16), "id,v\n", "id,v,w\n1\n0,0,0\n",
      std::string(4096, ','), "\"\"\"\n\"\n,,,,\n"};
  for (const std::string& text : texts) {
    CaptureStdout();
    csv::Parser p(text);
    GetCapturedStdout();
    for (const auto& row : p.rows()) {
      for (size_t i = 0; i <= p.columnCount(); ++i) row->getValueAt(i);
    }
  }
}

}  // namespace

namespace {

// A table past the cell bound is left empty, whole: header names,
// dictionary values and the index of every column of every row count.
TEST(CsvParser, TablesPastTheCellBoundAreLeftEmpty) {
  std::vector<std::string> logged;
  vx::setLogSink([&](const std::string& line) { logged.push_back(line); });
  struct Case {
    const char* name;
    std::string text;
    int64_t limit;  // 0: the default
    size_t rows;    // after reading
  };
  const std::string commas(8u << 20, ',');
  const Case cases[] = {
      {"a dictionary line of separators", "id,name\n" + commas + "\na,b\n0,1\n", 0, 0},
      {"a header of separators", "x" + std::string(3u << 20, ',') + "x\n", 0, 0},
      {"cells past the columns are not read", "id,name\n1,2\na,b\n0,1" + commas + "\n", 0, 1},
      {"rows at the bound", std::string(kIdName), 10, 2},
      {"one row past the bound", std::string(kIdName) + "1,1\n", 10, 0},
  };
  const int64_t kept = vx::readerLimit(vx::ReaderLimit::TableMaxCells);
  for (const Case& c : cases) {
    logged.clear();
    vx::setReaderLimit(vx::ReaderLimit::TableMaxCells, c.limit != 0 ? c.limit : kept);
    csv::Parser p(c.text);
    EXPECT_EQ(p.rowCount(), c.rows) << c.name;
    if (c.rows == 0) {
      EXPECT_EQ(p.columnCount(), 0u) << c.name;
      EXPECT_EQ(p.getRow("1"), nullptr) << c.name;
      ASSERT_EQ(logged.size(), 1u) << c.name;
      EXPECT_NE(logged[0].find("reader.table.maxCells"), std::string::npos) << logged[0];
    } else {
      EXPECT_EQ(p.getRow("1")->getValue("name"), "b") << c.name;
      EXPECT_TRUE(logged.empty()) << c.name;
    }
  }
  vx::setReaderLimit(vx::ReaderLimit::TableMaxCells, kept);
  vx::setLogSink(nullptr);
}

}  // namespace

namespace {

// Seeded mutations of tables, the hostile bound-passing ones among them.
TEST(CsvParser, FuzzedTablesParseAndNoFault) {
  vx::setLogSink([](const std::string&) {});
  const int64_t kept = vx::readerLimit(vx::ReaderLimit::TableMaxCells);
  vx::setReaderLimit(vx::ReaderLimit::TableMaxCells, 4096);
  const std::vector<zelktest::Bytes> corpus = {
      zelktest::bytesOf(kIdName),
      zelktest::bytesOf("id,name,\"q\"\r\n\"1,2\",-2147483649\n\"a\",\"b,c\",\n99999999999,-1,0\n0,1,2\n1,0\n"),
      zelktest::bytesOf("a,b\n" + std::string(5000, ',') + "\nx\n0,0\n")};
  zelktest::fuzzCorpus("tables", 20260109, 1500, corpus, [&](const zelktest::Bytes& input) {
    CaptureStdout();
    csv::Parser p(zelktest::textOf(input));
    GetCapturedStdout();
    for (const auto& row : p.rows()) {
      for (size_t c = 0; c <= p.columnCount(); ++c) row->getValueAt(c);
      row->getValue("name");
    }
  });
  vx::setReaderLimit(vx::ReaderLimit::TableMaxCells, kept);
  vx::setLogSink(nullptr);
}

}  // namespace
