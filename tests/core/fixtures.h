#pragma once
// What the core tests build their files and elements from.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "archive/codec.h"
#include "kinds/kinds.h"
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

// n distinct values after a prefix.
inline Record record(Record prefix, int n, const std::string& stem = "v") {
  for (int i = 0; i < n; ++i) prefix.push_back(stem + std::to_string(i));
  return prefix;
}

inline void writeRecord(ArchiveWriter& w, const Record& r) {
  for (const auto& v : r) {
    if (v.size() > 1 && v[0] == '#')
      w.writeInt(std::stoi(v.substr(1)));
    else
      w.writeString(v);
  }
}

// A database: tag, signature, the count, the code unless an old header lacks it, then the records.
inline std::string danFile(const std::string& tag, const std::string& signature, const std::vector<Record>& records,
                           std::optional<int32_t> code = 7) {
  ArchiveWriter w;
  w.writeString(tag);
  w.writeString(signature);
  w.writeInt(static_cast<int32_t>(records.size()));
  if (code) w.writeInt(*code);
  for (const auto& r : records) writeRecord(w, r);
  return w.bytes();
}

inline std::string sig(const KindHandler& k) { return k.kind().signature; }

inline const ControlDecl* controlIn(const FormDecl& f, int id) {
  for (const auto& c : f.controls)
    if (c.id == id) return &c;
  return nullptr;
}

}  // namespace quillon::test
