#pragma once
// The jobs of one record layout that need nothing but the layout: reading, writing and converting
// records, JSON out and in, and a field's value by name. The element kinds and the plain file types
// (colour-code entries, price items) run their records through it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/element.h"
#include "core/engine/layout.h"
#include "core/json/json.h"

namespace quillon {

class ArchiveReader;
class ArchiveWriter;

class RecordCodec {
 public:
  // `previous` empty: the layout without its added fields when it has any, else no previous layout.
  // Both are finished here.
  explicit RecordCodec(Layout layout, Layout previous = {});

  const Layout& layout() const { return layout_; }
  const Layout& previous() const { return previous_; }  // empty: no previous layout

  Element read(ArchiveReader& in, bool previousLayout) const;
  void write(ArchiveWriter& out, const Element& e) const;
  // One record of a file straight to where it goes, without an Element in between: checked and stepped
  // over, copied in the current layout, or written as toJson's text. Each gives what read and then
  // write or writeJson would.
  void skip(ArchiveReader& in, bool previousLayout) const;
  void copy(ArchiveReader& in, bool previousLayout, ArchiveWriter& out) const;
  void dumpRecord(ArchiveReader& in, bool previousLayout, std::string& out, int depth) const;
  // fromJson's record written straight into `out`, with every refusal of fromJson.
  void importRecord(const json::Value& v, ArchiveWriter& out) const;
  json::Value toJson(const Element& e) const;  // UTF-8
  json::Value values(const Element& e) const;  // Windows-1251
  // toJson's text, written as json::append would at `depth`, without the tree.
  void writeJson(std::string& out, const Element& e, int depth) const;
  Element fromJson(const json::Value& v) const;  // throws json::Error naming what is wrong
  // A record of the layout's defaults: every text "", every integer 0, every list empty.
  Element blank() const;
  // A record from a Windows-1251 value tree keyed by field name; what the tree lacks is "" or 0.
  Element fromValues(const json::Value& v) const;

  // Where the top-level field `name` lies in `e`; nothing when the record lacks it.
  std::optional<size_t> locate(const Element& e, const char* name) const;
  // A field's value by name (an integer field gives its 4 bytes); empty when the record lacks it.
  std::string field(const Element& e, const char* name) const;
  // A top-level text or integer field of a record of the layout, which must hold it.
  std::string_view text(const Element& e, const char* name) const { return e.text(at(e, name)); }
  int32_t integer(const Element& e, const char* name) const { return e.integer(at(e, name)); }
  void setText(Element& e, const char* name, std::string_view v) const { e.setText(at(e, name), v); }
  void setInteger(Element& e, const char* name, int32_t v) const { e.setInteger(at(e, name), v); }

 private:
  size_t at(const Element& e, const char* name) const;
  Layout layout_, previous_;
  bool flat_ = true;  // only texts and integers: a field's place is its place in the layout
  // A flat layout's fields as read from a file in it, or in the previous one: true for an integer.
  std::vector<uint8_t> integers_, previousIntegers_;
};

}  // namespace quillon
