/*
 * Keeps parsed CSV tables in one map, so that a repeated lookup costs a hash find instead of a
 * read, a decryption and a parse. Both value lookups go through getTable, which fills the map
 * through addTable on a miss.
 */
#include "app/table_cache.h"

#include "app/resource_cipher.h"

TableCache* TableCache::getInstance() {
  static TableCache* instance = new TableCache();  // never destroyed: rows may outlive any exit order
  return instance;
}

TableCache::Table TableCache::loadTable(const std::string& name) const {
  std::string text;
  ResourceCipher::readResource("res/data/" + name + ".csv", &text);
  if (text.empty()) return nullptr;
  return std::make_shared<const csv::Parser>(text);
}

TableCache::Table TableCache::getTable(const std::string& name) {
  auto it = tables_.find(name);
  if (it != tables_.end()) return it->second;
  Table table = loadTable(name);
  if (table != nullptr) addTable(name, table);
  return table;
}

void TableCache::addTable(const std::string& name, Table table) {
  auto it = tables_.find(name);
  // Storing the same pointer again is a no-op; the comparison is by identity, so an equal table
  // parsed anew still replaces the old one.
  if (it != tables_.end() && it->second == table) return;
  if (table == nullptr) {
    if (it != tables_.end()) tables_.erase(it);
    return;
  }
  if (it != tables_.end()) {
    it->second = std::move(table);
  } else {
    tables_.emplace(name, std::move(table));
  }
}

void TableCache::removeTable(const std::string& name) { tables_.erase(name); }

void TableCache::removeAllTables() { tables_.clear(); }

std::string TableCache::getTableValue(const std::string& table, const std::string& key, const std::string& column) {
  // This local reference keeps the row valid until its value has been copied into the result.
  Table t = getTable(table);
  const csv::Row* row = t != nullptr ? t->getRow(key) : nullptr;
  return row != nullptr ? row->getValue(column) : std::string();
}

std::string TableCache::findTableValue(const std::string& table, const std::string& columnA, const std::string& value,
                                       const std::string& columnB) {
  Table t = getTable(table);
  if (t == nullptr) return std::string();
  for (const auto& row : t->rows()) {
    // A linear scan, unlike the key lookup above. The first match ends it even when its column B
    // is empty, so an empty result does not prove that no row matched.
    if (row->getValue(columnA) == value) return row->getValue(columnB);
  }
  return std::string();
}
