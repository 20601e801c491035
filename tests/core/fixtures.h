#pragma once
// What the core tests build their files and elements from.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/archive/archive.h"
#include "core/archive/codec.h"
#include "core/archive/file_io.h"
#include "core/formats/code_file.h"
#include "core/formats/price_file.h"
#include "core/json/json.h"
#include "core/kinds/kinds.h"
#include "plain_records.h"
#include "core/ui/form.h"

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

// The kinds whose records hold lists, as their files hold them. A count of kRealSize is written as its
// list's real size; any other is written as it is, to claim what the list does not hold.
inline constexpr int32_t kRealSize = -100;

inline int32_t writtenCount(int32_t count, size_t size) {
  return count == kRealSize ? static_cast<int32_t>(size) : count;
}

// Microcircuits.
struct MsPin {
  std::string symbol, purpose;
  int32_t inverted;
};

struct Ms {
  std::string type = "A1", msType = "MS_VD";
  int32_t hasParams = 0;
  std::vector<std::string> functions;
  std::vector<MsPin> pins;
  int32_t functionCount = kRealSize, pinCount = kRealSize;
};

// A record as the file holds it, with the corrector's blocks.
inline Record msRecord(const Ms& m) {
  Record r = cat({msHead(m.type, m.msType),
                  {archiveInt(m.hasParams), archiveInt(writtenCount(m.functionCount, m.functions.size())),
                   archiveInt(writtenCount(m.pinCount, m.pins.size()))},
                  m.functions});
  for (const auto& p : m.pins) r = cat({r, {p.symbol, p.purpose, archiveInt(p.inverted)}});
  if (m.msType != "MS_KSC") return r;
  if (m.hasParams) r = record(cat({r, {"#1", "#7"}}), 8, "k");
  return cat({r, msDelayBlock()});
}

// A microcircuit with no lists and no blocks.
inline Ms plainMs(const char* type, const char* msType = "MS_VD") {
  Ms m;
  m.type = type;
  m.msType = msType;
  return m;
}

inline std::string msFile(const std::vector<Ms>& records, const std::string& tag = "TSR22") {
  std::vector<Record> rs;
  for (const auto& m : records) rs.push_back(msRecord(m));
  return danFile(tag, "SPECIFIC_DAN_MS", rs, 3);
}

// Microcontrollers.
struct Mk {
  std::string type = "ATmega8";
  std::vector<std::string> functions = {"ADC"};
  std::vector<std::pair<std::string, int32_t>> pins = {{"PB0", 0}, {"RESET", 1}};
  int32_t functionCount = kRealSize, pinCount = kRealSize;
};

// A record as the file holds it; the texts are numbered by their field so that their places show.
// `old`: the layout without fields 13 to 19 and 23.
inline Record mkRecord(const Mk& m, bool old) {
  Record r = {m.type};
  for (int f = 2; f <= 11; ++f) r.push_back(f == 3 ? "E" : "f" + std::to_string(f));
  r.push_back("#1");  // hasWatchdog
  if (!old) r = cat({r, {"f13", "f14", "f15", "f16", "#1", "#0", "#7"}});
  r = cat({r, {"f20", "f21", "f22"}});
  if (!old) r.push_back("f23");
  r.push_back(archiveInt(writtenCount(m.functionCount, m.functions.size())));
  r.push_back(archiveInt(writtenCount(m.pinCount, m.pins.size())));
  r = cat({r, m.functions});
  for (const auto& [symbol, inverted] : m.pins) r = cat({r, {symbol, "purpose " + symbol, archiveInt(inverted)}});
  return r;
}

inline std::string mkFile(const std::vector<Mk>& records, const std::string& tag = "TSR13") {
  std::vector<Record> rs;
  for (const auto& m : records) rs.push_back(mkRecord(m, tag == "TSR12"));
  return danFile(tag, "SPECIFIC_DAN_MK", rs, 4);
}

// Arduino modules.
struct BoardItem {
  std::string key, value;
  int32_t flag;
};
struct BoardPin {
  std::string symbol, purpose;
  int32_t inverted, pwm;
};
struct Board {
  std::string name = "Uno", module = "AR_MK";
  std::vector<BoardItem> items = {};
  std::vector<BoardPin> pins = {};
  std::vector<std::string> sketch = {};
  int32_t counts[3] = {kRealSize, kRealSize, kRealSize};  // of the items, the pins, the sketch
};

inline Record boardRecord(const Board& b) {
  Record r = {b.name, "pic", "68.6", "53.4", b.module};
  const size_t sizes[3] = {b.items.size(), b.pins.size(), b.sketch.size()};
  for (int i = 0; i < 3; ++i) r.push_back(archiveInt(writtenCount(b.counts[i], sizes[i])));
  for (const auto& i : b.items) r = cat({r, {i.key, i.value, archiveInt(i.flag)}});
  for (const auto& p : b.pins) r = cat({r, {p.symbol, p.purpose, archiveInt(p.inverted), archiveInt(p.pwm)}});
  return cat({r, b.sketch});
}

inline std::string arduinoFile(const std::vector<Board>& boards, const std::string& tag = "TSR10") {
  std::vector<Record> records;
  for (const Board& b : boards) records.push_back(boardRecord(b));
  return danFile(tag, "SPECIFIC_DAN_ARDUINO", records, 9);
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

// The editor's journal and its copy as a kill leaves them: an editor dropped unmodified ends its journal,
// so the files are put back once it is reset.
template <class Editor>
void dropAsACrashWould(Editor& editor) {
  const std::string journal = editor.journalFile();
  const std::string copy = journal.empty() ? std::string() : journal.substr(0, journal.size() - 8) + ".base";
  std::string j, c, error;
  if (!journal.empty()) {
    readWholeFile(journal, j, error);
    readWholeFile(copy, c, error);
  }
  editor.reset();
  if (journal.empty()) return;
  writeFileAtomic(journal, j, error);
  writeFileAtomic(copy, c, error);
}

}  // namespace quillon::test
