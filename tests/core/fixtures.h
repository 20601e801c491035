#pragma once
// What the core tests build their files and elements from.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "archive/archive.h"
#include "archive/codec.h"
#include "formats/code_file.h"
#include "formats/price_file.h"
#include "json/json.h"
#include "kinds/kinds.h"
#include "plain_records.h"
#include "ui/form.h"

namespace quillon::test {

// A kind by its signature's last word: "DIOD", "SMD_CODES".
inline const KindHandler& kindNamed(std::string_view name) {
  for (const KindHandler& k : elementKinds())
    if (k.kind().name == name) return k;
  throw std::invalid_argument("no kind " + std::string(name));
}

inline std::string u(const char* utf8) { return utf8ToCp1251Lossy(utf8); }

// A record's values in file order; "#n" is the ArchiveInt n.
using Record = std::vector<std::string>;

inline bool isInteger(const std::string& value) { return value.size() > 1 && value[0] == '#'; }
inline std::string archiveInt(int32_t v) { return "#" + std::to_string(v); }

// n distinct values after a prefix.
inline Record record(Record prefix, int n, const std::string& stem = "v") {
  for (int i = 0; i < n; ++i) prefix.push_back(stem + std::to_string(i));
  return prefix;
}

// The parts one after another.
inline Record cat(std::initializer_list<Record> parts) {
  Record out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline void writeRecord(ArchiveWriter& w, const Record& r) {
  for (const auto& v : r) {
    if (isInteger(v))
      w.writeInt(std::stoi(v.substr(1)));
    else
      w.writeString(v);
  }
}

// A database: tag, signature, the count (the records' unless `count` claims another), the code unless an
// old header lacks it, then the records.
inline std::string danFile(const std::string& tag, const std::string& signature, const std::vector<Record>& records,
                           std::optional<int32_t> code = 7, std::optional<int32_t> count = std::nullopt) {
  ArchiveWriter w;
  w.writeString(tag);
  w.writeString(signature);
  w.writeInt(count.value_or(static_cast<int32_t>(records.size())));
  if (code) w.writeInt(*code);
  for (const auto& r : records) writeRecord(w, r);
  return w.bytes();
}

inline std::string sig(const KindHandler& k) { return k.kind().signature; }

// Zener diodes: 18 values in file order; the old layout drops the fourth (`scheme`).
inline Record stabFields(const std::string& type, const std::string& analog = "A") {
  return {type, analog, "KD-2", "scheme", "3.3", "3.1", "3.5", "100", "1", "500", "5", "28", "0.05", "-0.05",
          "25", "OB", "E", "ST"};
}

// `count` < 0: the number of elements.
inline std::string stabFile(const std::string& tag, std::vector<Record> elements, int32_t code = 7,
                            int32_t count = -1, bool oldLayout = false) {
  if (oldLayout)
    for (auto& e : elements) e.erase(e.begin() + 3);
  return danFile(tag, "SPECIFIC_DAN_STAB", elements, code,
                 count < 0 ? std::nullopt : std::optional<int32_t>(count));
}

// A microcircuit's seven texts.
inline Record msHead(const std::string& type, const std::string& msType) {
  return {type, "an", "R", msType, "DIP16", "dia", "case"};
}

// The colour transient corrector's delay block: a picture, twelve jumpers (5 in every third), three
// arrays of four texts and a text, numbered d0 to d12.
inline Record msDelayBlock() {
  Record r = {"pic"};
  for (int i = 0; i < 12; ++i) r.push_back(i % 3 ? "#0" : "#5");
  return record(r, 13, "d");
}

inline const ControlDecl* controlIn(const FormDecl& f, int id) {
  for (const auto& c : f.controls)
    if (c.id == id) return &c;
  return nullptr;
}

// A JSON value on one line: "[1, 2]", "{"a": "b"}".
inline std::string compact(const json::Value& v) {
  if (v.isInt()) return std::to_string(v.integer());
  if (v.isString()) return "\"" + v.str() + "\"";
  std::string out;
  if (v.isArray()) {
    for (const auto& item : v.array()) out += (out.empty() ? "" : ", ") + compact(item);
    return "[" + out + "]";
  }
  if (v.isObject()) {
    for (const auto& [k, item] : v.object()) out += (out.empty() ? "\"" : ", \"") + k + "\": " + compact(item);
    return "{" + out + "}";
  }
  return "null";
}

// Right after a save: undo leaves the saved state, and redo comes back to it.
template <class Editor>
void expectTheSaveIsAPointInTheHistory(Editor& editor) {
  EXPECT_FALSE(editor.modified());
  editor.undo();
  EXPECT_TRUE(editor.modified());
  editor.redo();
  EXPECT_FALSE(editor.modified());
}

}  // namespace quillon::test
