/*
 * Nearly every operation on a record is one walk over the layout that joins a source (an archive,
 * an Element or a JSON tree) to a sink (an Element, an archive, a JSON tree, JSON text or
 * nothing). The constructor settles the current and previous layouts and finds out whether the
 * current one is flat; flat records then take plain loops over integers_ where speed counts. A
 * record in the previous layout goes through read, which carries its values over by field name,
 * and copy and dumpRecord rely on that. Lookups by name rest on locate, whose result is an index
 * into the Element's values.
 */
#include "core/engine/records.h"

#include <cstring>
#include <stdexcept>

#include "core/archive/archive.h"

namespace quillon {
namespace {

// Where a top-level field's value lies in an element.
class LocateSink final : public Sink {
 public:
  LocateSink(const ElementSource& src, const char* name) : src_(src), name_(name) {}
  void text(const Node& n, std::string_view) override { note(n); }
  void integer(const Node& n, int32_t) override { note(n); }
  // Fields inside list items may share a top-level name, so note ignores whatever arrives while a
  // list is open.
  void beginList(const Node&, int32_t) override { ++depth_; }
  void endList(const Node&, int32_t) override { --depth_; }
  std::optional<size_t> found;

 private:
  void note(const Node& n) {
    // The walk takes a value from the source before handing it to the sink, so the source already
    // stands one past it. The first match is kept.
    if (!found && depth_ == 0 && n.name && std::strcmp(n.name, name_) == 0) found = src_.position() - 1;
  }
  const ElementSource& src_;
  const char* name_;
  int depth_ = 0;
};

// Looks into choice blocks and list items too: an added field at any depth makes the previous
// layout differ.
bool hasAdded(const Layout& l) {
  for (const Node& n : l) {
    if (!n.inPrevious) return true;
    for (const auto& c : n.cases)
      if (hasAdded(c.block)) return true;
    if (hasAdded(n.item)) return true;
  }
  return false;
}

}  // namespace

RecordCodec::RecordCodec(Layout layout, Layout previous) : layout_(std::move(layout)), previous_(std::move(previous)) {
  // If nothing was added, previous_ stays empty, and the other methods then ignore their
  // previousLayout flag.
  if (previous_.empty() && hasAdded(layout_)) previous_ = layout::previousOf(layout_);
  layout::finish(layout_);
  layout::finish(previous_);
  for (const Node& n : layout_) flat_ = flat_ && (n.kind == Node::Kind::Text || n.kind == Node::Kind::Int);
  if (!flat_) return;
  // Text, Int, Text gives 0, 1, 0. Both tables stay empty for a layout that is not flat.
  for (const Node& n : layout_) integers_.push_back(n.kind == Node::Kind::Int);
  for (const Node& n : previous_) previousIntegers_.push_back(n.kind == Node::Kind::Int);
}

Element RecordCodec::read(ArchiveReader& in, bool previousLayout) const {
  ArchiveSource src(in);
  ElementSink out;
  if (!previousLayout || previous_.empty()) {
    walk(layout_, src, out);
    return out.take();
  }
  // Through a value tree keyed by field name: what the previous layout lacks becomes "" or 0.
  JsonSink old(false);
  // The archive is consumed in the old field order, then the second walk asks by name. With old
  // fields a, c and current a, b, c, the result is a, a default for b, then c, with nothing
  // shifted.
  walk(previous_, src, old);
  const json::Value tree = old.take();
  JsonSource values(tree, false, false);
  walk(layout_, values, out);
  return out.take();
}

void RecordCodec::skip(ArchiveReader& in, bool previousLayout) const {
  if (flat_) {
    // The walk's work without its calls: a flat record is checked on every load of a file.
    in.skipFields(previousLayout && !previous_.empty() ? previousIntegers_ : integers_);
    return;
  }
  ArchiveSource src(in);
  NullSink none;
  // The values are read though nothing keeps them, which leaves the reader at the end of the
  // record.
  walk(previousLayout && !previous_.empty() ? previous_ : layout_, src, none);
}

void RecordCodec::copy(ArchiveReader& in, bool previousLayout, ArchiveWriter& out) const {
  // The current layout may hold fields the old record lacks, so copying value by value would not
  // give a current record.
  if (previousLayout && !previous_.empty()) return write(out, read(in, true));
  if (flat_) {
    std::string scratch;
    for (const uint8_t integer : integers_) {
      if (integer)
        out.writeInt(in.readInt());
      else
        out.writeString(in.readText(scratch));
    }
    return;
  }
  ArchiveSource src(in);
  ArchiveSink sink(out);
  walk(layout_, src, sink);
}

void RecordCodec::dumpRecord(ArchiveReader& in, bool previousLayout, std::string& out, int depth) const {
  if (previousLayout && !previous_.empty()) return writeJson(out, read(in, true), depth);
  ArchiveSource src(in);
  JsonTextSink sink(out, depth);
  walk(layout_, src, sink);
  sink.finish();
}

void RecordCodec::write(ArchiveWriter& out, const Element& e) const {
  // An element with another number of values is left to the walk, since the loop indexes it by
  // layout place.
  if (flat_ && e.size() == integers_.size()) {
    // The walk's work without its calls: Save writes every record so.
    for (size_t i = 0; i < integers_.size(); ++i) {
      if (integers_[i])
        out.writeInt(e.integer(i));
      else
        out.writeString(e.text(i));
    }
    return;
  }
  ElementSource src(e);
  ArchiveSink sink(out);
  walk(layout_, src, sink);
}

json::Value RecordCodec::values(const Element& e) const {
  ElementSource src(e);
  JsonSink sink(false);
  walk(layout_, src, sink);
  return sink.take();
}

json::Value RecordCodec::toJson(const Element& e) const {
  ElementSource src(e);
  JsonSink sink(true);
  walk(layout_, src, sink);
  return sink.take();
}

void RecordCodec::writeJson(std::string& out, const Element& e, int depth) const {
  ElementSource src(e);
  JsonTextSink sink(out, depth);
  walk(layout_, src, sink);
  sink.finish();
}

void RecordCodec::importRecord(const json::Value& v, ArchiveWriter& out) const {
  JsonSource src(v, true, true);
  ArchiveSink sink(out);
  walk(layout_, src, sink);
  // The record has been written by now, so a refusal here leaves it in `out`, and one during the
  // walk may leave a part; the caller has to discard that output.
  src.checkAllTaken();
}

Element RecordCodec::fromJson(const json::Value& v) const {
  JsonSource src(v, true, true);
  ElementSink out;
  walk(layout_, src, out);
  src.checkAllTaken();
  return out.take();
}

Element RecordCodec::blank() const { return fromValues(json::Object{}); }

Element RecordCodec::fromValues(const json::Value& v) const {
  JsonSource src(v, false, false);
  ElementSink out;
  walk(layout_, src, out);
  return out.take();
}

std::optional<size_t> RecordCodec::locate(const Element& e, const char* name) const {
  if (flat_) {
    // The size test covers an element shorter than the layout: it lacks the field, and no index
    // past its end is returned.
    for (size_t i = 0; i < layout_.size(); ++i)
      if (layout_[i].name && std::strcmp(layout_[i].name, name) == 0) return i < e.size() ? std::optional(i) : std::nullopt;
    return std::nullopt;
  }
  // A field among the leading plain values stands at its place in every record: no walk.
  for (size_t i = 0; i < layout_.size(); ++i) {
    const Node& n = layout_[i];
    // A choice or list takes up a varying number of values, so places are fixed only before it. In
    // Text a, Int b, List c, Text d, b is at 1 at once, while d needs the walk.
    if (n.kind != Node::Kind::Text && n.kind != Node::Kind::Int) break;
    if (n.name && std::strcmp(n.name, name) == 0) return i < e.size() ? std::optional(i) : std::nullopt;
  }
  ElementSource src(e);
  LocateSink sink(src, name);
  walk(layout_, src, sink);
  return sink.found;
}

std::string RecordCodec::field(const Element& e, const char* name) const {
  // A missing field and an empty text look the same to the caller; locate tells them apart.
  const auto at = locate(e, name);
  return at ? std::string(e.text(*at)) : std::string();
}

// For callers that know the field is there. A field in a choice block this element did not pick
// counts as missing and throws.
size_t RecordCodec::at(const Element& e, const char* name) const {
  if (const auto i = locate(e, name)) return *i;
  throw std::logic_error(std::string("no field ") + name + " in the record");
}

}  // namespace quillon
