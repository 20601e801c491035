#include "core/review/merge.h"

#include <algorithm>

#include "core/archive/archive.h"
#include "core/archive/codec.h"
#include "core/engine/kind.h"
#include "core/engine/records.h"
#include "core/formats/database_file.h"
#include "core/formats/formats.h"
#include "core/formats/plain_file.h"
#include "core/review/dan_bytes.h"
#include "core/review/diff.h"
#include "core/review/fields.h"
#include "core/review/match.h"

namespace quillon {
namespace {

// Values are compared by their written text, so two objects with the same members in another order
// count as different.
bool same(const json::Value& a, const json::Value& b) { return json::write(a) == json::write(b); }

// The pointer leads into `o`: the object must outlive it, so a caller cannot search a temporary
// and use the result later. Null when the key is absent.
const json::Value* member(const json::Object& o, std::string_view key) {
  for (const auto& [k, v] : o)
    if (k == key) return &v;
  return nullptr;
}

json::Value* member(json::Object& o, std::string_view key) {
  for (auto& [k, v] : o)
    if (k == key) return &v;
  return nullptr;
}

// A Windows-1251 value tree as a dump shows it.
json::Value utf8Tree(const json::Value& v) {
  // Text is converted at whatever depth it stands. Member names and values of other types are
  // passed through as they are.
  if (v.isString()) return cp1251ToUtf8(v.str());
  if (v.isArray()) {
    json::Array a;
    for (const json::Value& item : v.array()) a.push_back(utf8Tree(item));
    return a;
  }
  if (v.isObject()) {
    json::Object o;
    for (const auto& [k, item] : v.object()) o.emplace_back(k, utf8Tree(item));
    return o;
  }
  return v;
}

// Order counts as well as the names. The sizes are compared first because std::equal reads as many
// items from `b` as `a` has.
bool sameKeys(const json::Object& a, const json::Object& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) { return x.first == y.first; });
}

// The label a top-level field of an element is edited under, and the code table its combo shows.
FieldShown elementShown(const KindHandler& kind, const Element& e, std::string_view field) {
  const FieldRoles roles(kind, e);
  for (const FieldValue& v : fieldValues(kind, e))
    if (v.field && field == v.field && v.index < 0) return roles.shown(v);
  return {};
}

// A conflict's caption, and the texts of the codes it holds where `shown` has them.
void describeValues(MergeConflict& c, const FieldShown& shown) {
  c.caption = shown.caption;
  const auto text = [&shown](const std::optional<json::Value>& v) {
    return v ? shown.text(*v) : std::nullopt;
  };
  c.baseText = text(c.base);
  c.oursText = text(c.ours);
  c.theirsText = text(c.theirs);
}

// The records of one side, held as elements (the editor's, a colour-code file's, a price list's).
struct ElementSide {
  const RecordCodec& codec;
  const std::vector<Element>& records;
  const char* typeField;  // null: the first field, an element's type name
  std::function<FieldShown(const Element&, std::string_view)> shownOf;
  size_t size() const { return records.size(); }
  std::string_view key(size_t i) const { return typeField ? codec.text(records[i], typeField) : records[i].text(0); }
  bool same(size_t i, const ElementSide& other, size_t j) const { return records[i] == other.records[j]; }
  json::Value values(size_t i) const { return codec.values(records[i]); }
  json::Value dump(size_t i) const { return codec.toJson(records[i]); }
  FieldShown shown(size_t i, std::string_view field) const { return shownOf(records[i], field); }
};

// A large database's records, read one by one as they are asked for.
struct DanBytesSide {
  const DanBytes& records;
  size_t size() const { return records.size(); }
  std::string_view key(size_t i) const { return records.key(i); }
  bool same(size_t i, const DanBytesSide& other, size_t j) const { return records.same(i, other.records, j); }
  json::Value values(size_t i) const { return records.kind().records().values(records.element(i)); }
  json::Value dump(size_t i) const { return records.kind().records().toJson(records.element(i)); }
  FieldShown shown(size_t i, std::string_view field) const {
    return elementShown(records.kind(), records.element(i), field);
  }
};

// BASE held as OURS and THEIRS are.
template <class Side>
class HeldBase {
 public:
  HeldBase(const Side& base, const Side& ours, const Side& theirs) : b_(base), o_(ours), t_(theirs) {}
  Namesakes::Pairs matches(MergeSide side) const {
    const Side& s = side == MergeSide::Ours ? o_ : t_;
    return Namesakes(s.size(), [&s](size_t j) { return s.key(j); })
        .pair(
            b_.size(), [this](size_t i) { return b_.key(i); }, [&](size_t i, size_t j) { return s.same(j, b_, i); },
            [this](size_t i) { return b_.values(i); }, [&s](size_t j) { return s.values(j); });
  }
  // Whether record `i` is as its match `j` on `side`.
  bool same(size_t i, MergeSide side, size_t j) const { return (side == MergeSide::Ours ? o_ : t_).same(j, b_, i); }
  // Record `i`, whose matches are `j` in OURS and `k` in THEIRS.
  json::Value values(size_t i, int32_t, int32_t) const { return b_.values(i); }
  json::Value dump(size_t i, int32_t, int32_t) const { return b_.dump(i); }
  std::string_view key(size_t i) const { return b_.key(i); }

 private:
  const Side &b_, &o_, &t_;
};

template <class Side, class Base = HeldBase<Side>>
class Merger {
 public:
  Merger(Base& base, const Side& ours, const Side& theirs) : b_(base), o_(ours), t_(theirs) {}

  MergeResult run() {
    auto toOurs = b_.matches(MergeSide::Ours), toTheirs = b_.matches(MergeSide::Theirs);
    bo_ = std::move(toOurs.match);
    bt_ = std::move(toTheirs.match);
    unsureO_ = std::move(toOurs.unsure);
    unsureT_ = std::move(toTheirs.unsure);
    ob_ = inverse(bo_, o_.size());
    tb_ = inverse(bt_, t_.size());
    twins();
    // Records both sides lack are met by no walk; one whose namesakes could not be told apart is still
    // a conflict, as the side that seems to have removed it may hold it under another's place.
    std::vector<int32_t> lost;
    for (size_t i = 0; i < bo_.size(); ++i)
      if (bo_[i] < 0 && bt_[i] < 0 && (unsureO_[i] || unsureT_[i])) lost.push_back(static_cast<int32_t>(i));
    // As many as OURS's records and those of THEIRS's that OURS lacks, at most: no room grown twice over.
    r_.records.reserve(o_.size() + static_cast<size_t>(std::count(tb_.begin(), tb_.end(), -1)) +
                       static_cast<size_t>(std::count(bo_.begin(), bo_.end(), -1)));
    // The order is OURS's where OURS moved records, else THEIRS's, which then holds OURS's own order.
    bool oursMoved = false;
    for (int32_t j = 0, last = -1; j < static_cast<int32_t>(o_.size()) && !oursMoved; ++j)
      if (ob_[j] >= 0) {
        oursMoved = ob_[j] < last;
        last = ob_[j];
      }
    if (oursMoved)
      walk(MergeSide::Ours);
    else
      walk(MergeSide::Theirs);
    for (const int32_t bi : lost) {
      push(MergedRecord::From::Nothing, -1, -1);
      recordConflict(bi, -1, -1, {}, true);
    }
    return std::move(r_);
  }

 private:
  // Turns places around: for `match` = {1, -1, 0} and `n` = 3 it gives {2, 0, -1}. A place that
  // nothing matched stays -1, which marks a record that was added.
  static std::vector<int32_t> inverse(const std::vector<int32_t>& match, size_t n) {
    std::vector<int32_t> back(n, -1);
    for (size_t i = 0; i < match.size(); ++i)
      if (match[i] >= 0) back[match[i]] = static_cast<int32_t>(i);
    return back;
  }

  // Records both sides added under one name, namesakes in order: one record merged from the two.
  void twins() {
    std::vector<uint32_t> oursAdded, theirsAdded;
    for (size_t j = 0; j < o_.size(); ++j)
      if (ob_[j] < 0) oursAdded.push_back(static_cast<uint32_t>(j));
    for (size_t k = 0; k < t_.size(); ++k)
      if (tb_[k] < 0) theirsAdded.push_back(static_cast<uint32_t>(k));
    if (oursAdded.empty() || theirsAdded.empty()) return;
    // Namesakes too alike to tell apart pair in order: merged with no BASE, each field they differ in
    // is a conflict.
    const auto m = Namesakes(theirsAdded.size(), [&](size_t i) { return t_.key(theirsAdded[i]); })
                       .pair(
                           oursAdded.size(), [&](size_t i) { return o_.key(oursAdded[i]); },
                           [&](size_t i, size_t k) { return o_.same(oursAdded[i], t_, theirsAdded[k]); },
                           [&](size_t i) { return o_.values(oursAdded[i]); },
                           [&](size_t k) { return t_.values(theirsAdded[k]); })
                       .match;
    for (size_t i = 0; i < m.size(); ++i)
      if (m[i] >= 0) {
        otwin_.emplace_back(oursAdded[i], theirsAdded[m[i]]);
        ttwin_.emplace_back(theirsAdded[m[i]], oursAdded[i]);
      }
    std::sort(ttwin_.begin(), ttwin_.end());
  }

  // The twin of an added record: few records are, so the pairs are kept by the first's place.
  static int32_t twin(const std::vector<std::pair<uint32_t, uint32_t>>& twins, size_t i) {
    // The second part of the sought pair is 0, the lowest place there is, so the search stops at
    // the pair that starts with `i`, or just past where it would be.
    const auto it = std::lower_bound(twins.begin(), twins.end(), std::pair<uint32_t, uint32_t>(static_cast<uint32_t>(i), 0));
    return it != twins.end() && it->first == i ? static_cast<int32_t>(it->second) : -1;
  }

  // The merged list follows `lead`; the other side's records that `lead` lacks (its additions, and records
  // `lead` removed) go after the nearest record before them that `lead` still holds, OURS's first.
  void walk(MergeSide lead) {
    const bool oursLead = lead == MergeSide::Ours;
    const Side& s = oursLead ? o_ : t_;
    const Side& other = oursLead ? t_ : o_;
    const std::vector<int32_t>& sb = oursLead ? ob_ : tb_;            // lead -> base
    const std::vector<int32_t>& xb = oursLead ? tb_ : ob_;            // other -> base
    const auto& xtwin = oursLead ? ttwin_ : otwin_;                   // other's additions -> lead's
    // Which base records the lead holds, in a bit each: base -> lead is no longer wanted.
    std::vector<bool> inLead(bo_.size());
    // Taken from lead -> base before the opposite list is released below.
    for (const int32_t bi : sb)
      if (bi >= 0) inLead[bi] = true;
    // Swapping with an empty vector releases the memory, which `clear` would not promise.
    // `makeLead` still needs the other side's list, so that one must stay.
    std::vector<int32_t>().swap(oursLead ? bo_ : bt_);
    // The other side's records to place, by the base record they follow (-1: the start), in their order.
    std::vector<std::pair<int32_t, int32_t>> placed;
    // The anchor moves on records that the lead holds too. If the other side has base records 0
    // and 1, then an addition, and the lead removed 1, both record 1 and the addition are placed
    // after 0.
    int32_t anchor = -1;
    for (size_t k = 0; k < other.size(); ++k) {
      const int32_t bi = xb[k];
      if (bi >= 0 && inLead[bi]) {
        anchor = bi;
        continue;
      }
      // Without this a record that both sides added would come out twice, once at each side's
      // place.
      if (bi < 0 && twin(xtwin, k) >= 0) continue;  // merged at the lead's twin
      placed.emplace_back(anchor, static_cast<int32_t>(k));
    }
    // Anchors need not ascend when THEIRS leads no longer and has moved records itself. The sort
    // must be stable to keep records with one anchor in their own order.
    std::stable_sort(placed.begin(), placed.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    const auto place = [&](int32_t after) {
      auto it = std::lower_bound(placed.begin(), placed.end(), after,
                                 [](const auto& p, int32_t a) { return p.first < a; });
      for (; it != placed.end() && it->first == after; ++it) {
        // With `bi` of 0 or more this is a record the lead removed, and `make` decides whether the
        // removal stands; with -1 it is an addition of the other side.
        const int32_t k = it->second, bi = xb[k];
        if (oursLead)
          make(bi, -1, k);
        else
          make(bi, k, -1);
      }
    };
    // Finds the other side's place of a lead record: through BASE where the record comes from
    // there, else through its twin.
    const auto makeLead = [&](int32_t bi, int32_t j, int32_t twin) {
      const int32_t x = bi >= 0 ? (oursLead ? bt_[bi] : bo_[bi]) : twin;
      if (oursLead)
        make(bi, j, x);
      else
        make(bi, x, j);
    };
    if (oursLead) {
      // Placing is put off until the next record that BASE knows, so that OURS's own additions
      // come first. If OURS has A, X and THEIRS has A, Y, then X is written while A is pending and
      // Y follows: A, X, Y.
      int32_t pending = -1;
      for (size_t j = 0; j < s.size(); ++j) {
        const int32_t bi = sb[j];
        if (bi >= 0) {
          place(pending);
          pending = bi;
        }
        makeLead(bi, static_cast<int32_t>(j), bi < 0 ? twin(otwin_, j) : -1);
      }
      // Places what follows the last record shared with BASE, or everything from the start where
      // OURS holds none of BASE's records.
      place(pending);
    } else {
      // Here the records to place are OURS's, so they go out at once, ahead of THEIRS's additions
      // after the same record: again A, X, Y.
      place(-1);
      for (size_t k = 0; k < s.size(); ++k) {
        const int32_t bi = sb[k];
        makeLead(bi, static_cast<int32_t>(k), bi < 0 ? twin(ttwin_, k) : -1);
        if (bi >= 0) place(bi);
      }
    }
  }

  // Both places are stored whichever side is taken, because `settle` and `name` need the other one
  // too.
  void push(MergedRecord::From from, int32_t oi, int32_t ti, bool theirsChange = false) {
    r_.records.push_back({from, theirsChange, oi, ti});
  }

  // One record of the merged list from its places in the three lists.
  void make(int32_t bi, int32_t oi, int32_t ti) {
    using From = MergedRecord::From;
    if (bi >= 0) {
      if (oi < 0 && ti < 0) return;
      if (unsure(bi, oi, ti)) {
        push(oi >= 0 ? From::Ours : From::Nothing, oi, ti);
        return recordConflict(bi, oi, ti, {}, true);
      }
      if (ti < 0) {  // THEIRS removed it
        if (b_.same(bi, MergeSide::Ours, oi)) {
          ++r_.removed;
          return;
        }
        push(From::Ours, oi, ti);
        return recordConflict(bi, oi, ti);
      }
      if (oi < 0) {  // OURS removed it
        if (b_.same(bi, MergeSide::Theirs, ti)) return;
        push(From::Nothing, oi, ti);
        return recordConflict(bi, oi, ti);
      }
      if (b_.same(bi, MergeSide::Ours, oi)) {
        const bool changed = !b_.same(bi, MergeSide::Theirs, ti);
        r_.changed += changed;
        return push(From::Theirs, oi, ti, changed);
      }
      if (b_.same(bi, MergeSide::Theirs, ti) || o_.same(oi, t_, ti)) return push(From::Ours, oi, ti);
      return fields(bi, oi, ti);
    }
    if (ti < 0) return push(From::Ours, oi, ti);
    if (oi < 0) {
      ++r_.added;
      return push(From::Theirs, oi, ti, true);
    }
    if (o_.same(oi, t_, ti)) return push(From::Ours, oi, ti);
    fields(bi, oi, ti);
  }

  // Whether BASE's record `bi` was paired with a namesake by guess on one side while the other side
  // changed or removed it: which record that change belongs to is not known.
  bool unsure(int32_t bi, int32_t oi, int32_t ti) const {
    const bool oursKept = oi >= 0 && b_.same(bi, MergeSide::Ours, oi);
    const bool theirsKept = ti >= 0 && b_.same(bi, MergeSide::Theirs, ti);
    return (unsureO_[bi] && !theirsKept) || (unsureT_[bi] && !oursKept);
  }

  void recordConflict(int32_t bi, int32_t oi, int32_t ti, std::string field = {}, bool namesakes = false) {
    MergeConflict c;
    c.record = r_.records.size() - 1;
    c.namesakes = namesakes;
    c.name = std::string(oi >= 0 ? o_.key(oi) : ti >= 0 ? t_.key(ti) : b_.key(bi));
    c.field = std::move(field);
    if (!c.field.empty()) {
      const auto at = [&](const Side& s, int32_t i) -> std::optional<json::Value> {
        if (i < 0) return std::nullopt;
        const json::Value v = s.values(i);
        const json::Value* f = member(v.object(), c.field);
        return f ? std::optional(utf8Tree(*f)) : std::nullopt;
      };
      if (bi >= 0) {
        // Held here: a member found in a temporary would outlive it.
        const json::Value base = b_.values(bi, oi, ti);
        if (const json::Value* f = member(base.object(), c.field)) c.base = utf8Tree(*f);
      }
      c.ours = at(o_, oi);
      c.theirs = at(t_, ti);
      describeValues(c, o_.shown(oi, c.field));
    } else {
      if (bi >= 0) c.base = b_.dump(bi, oi, ti);
      if (oi >= 0) c.ours = o_.dump(oi);
      if (ti >= 0) c.theirs = t_.dump(ti);
    }
    r_.conflicts.push_back(std::move(c));
  }

  // Both sides changed the record: field by field. A family code chooses a block of fields; where the
  // sides' blocks differ, the side that changed its family brings its block whole.
  void fields(int32_t bi, int32_t oi, int32_t ti) {
    const json::Value vb = bi >= 0 ? b_.values(bi, oi, ti) : json::Value(json::Object{});
    const json::Value vo = o_.values(oi), vt = t_.values(ti);
    const json::Object &base = vb.object(), &ours = vo.object(), &theirs = vt.object();
    const json::Object* shape = &ours;
    if (!sameKeys(ours, theirs)) {
      if (bi >= 0 && sameKeys(ours, base)) {
        shape = &theirs;
      } else if (!(bi >= 0 && sameKeys(theirs, base))) {
        // Both moved to different blocks: the record is one conflict, named by the first field that differs
        // on all three sides (the family code).
        std::string field;
        for (const auto& [k, v] : ours) {
          const json::Value *t = member(theirs, k), *b = member(base, k);
          if (t && !same(v, *t) && (!b || (!same(v, *b) && !same(*t, *b)))) {
            field = k;
            break;
          }
        }
        push(MergedRecord::From::Ours, oi, ti);
        return recordConflict(bi, oi, ti, field);
      }
    }
    json::Object merged;
    bool fromTheirs = false;
    std::vector<MergeConflict> found;
    for (const auto& [k, v] : *shape) {
      const json::Value *o = member(ours, k), *t = member(theirs, k), *b = bi >= 0 ? member(base, k) : nullptr;
      if (!o || !t) {  // a field of the block `shape` brings
        merged.emplace_back(k, v);
        fromTheirs |= shape == &theirs;
        continue;
      }
      if (same(*o, *t) || (b && same(*t, *b))) {
        merged.emplace_back(k, *o);
      } else if (b && same(*o, *b)) {
        merged.emplace_back(k, *t);
        fromTheirs = true;
      } else {
        merged.emplace_back(k, *o);
        MergeConflict c;
        c.record = r_.records.size();
        c.name = std::string(o_.key(oi));
        c.field = k;
        if (b) c.base = utf8Tree(*b);
        c.ours = utf8Tree(*o);
        c.theirs = utf8Tree(*t);
        describeValues(c, o_.shown(oi, k));
        c.oursValue = *o;
        c.theirsValue = *t;
        found.push_back(std::move(c));
      }
    }
    if (found.empty() && !fromTheirs) return push(MergedRecord::From::Ours, oi, ti);
    r_.changed += fromTheirs;
    push(MergedRecord::From::Values, oi, ti, fromTheirs);
    r_.records.back().values = static_cast<int32_t>(r_.values.size());
    r_.values.emplace_back(std::move(merged));
    for (MergeConflict& c : found) r_.conflicts.push_back(std::move(c));
  }

  Base& b_;  // hands its matches over
  const Side &o_, &t_;
  std::vector<int32_t> bo_, bt_, ob_, tb_;
  std::vector<bool> unsureO_, unsureT_;  // by BASE's record: paired with a namesake by guess
  std::vector<std::pair<uint32_t, uint32_t>> otwin_, ttwin_;  // by the first's place
  MergeResult r_;
};

template <class Side>
MergeResult mergeSides(const Side& base, const Side& ours, const Side& theirs) {
  // The base and the merger may end with this call, since the result refers to records by place
  // and owns its values.
  HeldBase<Side> held(base, ours, theirs);
  return Merger<Side>(held, ours, theirs).run();
}

}  // namespace

void mergeHeaderMembers(FileFormat format, const json::Object& base, const json::Object& ours,
                        const json::Object& theirs, MergeResult& r) {
  for (const auto& [key, value] : ours) {
    if (key == "format" || key == "convertedFrom") continue;
    const json::Value *b = member(base, key), *t = member(theirs, key);
    json::Value taken = value;
    if (t && !same(value, *t) && !(b && same(*t, *b))) {
      if (b && same(value, *b)) {
        taken = *t;
        ++r.changed;
      } else {
        MergeConflict c;
        c.field = key;
        if (b) c.base = *b;
        c.ours = value;
        c.theirs = *t;
        describeValues(c, headerField(format, key));
        c.oursValue = value;
        c.theirsValue = *t;
        r.conflicts.push_back(std::move(c));
      }
    }
    r.header.emplace_back(key, std::move(taken));
  }
}

namespace {

// A member that is absent or not text gives an empty string.
std::string cp1251Member(const json::Object& header, std::string_view key) {
  const json::Value* v = member(header, key);
  return v && v->isString() ? utf8ToCp1251Lossy(v->str()) : std::string();
}

// Merged records handed over in pieces.
class PieceBuffer {
 public:
  // The sink is held by reference and must outlive the buffer.
  explicit PieceBuffer(const std::function<void(std::string_view)>& sink) : sink_(sink) {}
  void add(std::string_view bytes) {
    out_.append(bytes);
    // The size is checked after appending, so a piece can exceed 65536 bytes and a record is not
    // split. What is left below that size goes out with a last `flush` by the caller.
    if (out_.size() >= (1 << 16)) flush();
  }
  void flush() {
    if (!out_.empty()) sink_(out_);
    out_.clear();
  }

 private:
  const std::function<void(std::string_view)>& sink_;
  std::string out_;
};

// BASE read through once, record by record: of its records only those unlike every namesake on both sides
// are kept, the rest read from a side's equal record. Paired with OURS's and THEIRS's records once read.
class StreamedBase {
 public:
  StreamedBase(DanRecordStream& in, const DanBytes& ours, const DanBytes& theirs)
      : o_(ours),
        t_(theirs),
        toOurs_(std::in_place, ours.size(), [&ours](size_t j) { return ours.key(j); }),
        toTheirs_(std::in_place, theirs.size(), [&theirs](size_t j) { return theirs.key(j); }) {
    // The count is not trusted with room: a BASE far longer than the sides grows as it is read.
    const size_t room = std::min<size_t>(static_cast<size_t>(std::max(0, in.header().elementCount)),
                                         ours.size() + theirs.size());
    eq_.reserve(room);
    runsO_.reserve(room);
    runsT_.reserve(room);
    const auto equal = [](const Namesakes& named, int32_t run, const DanBytes& side, std::string_view record) {
      for (const uint32_t j : named.run(run))
        if (side.record(j) == record) return static_cast<int32_t>(j);
      return int32_t(-1);
    };
    std::string_view name, record;
    while (in.next(name, record)) {
      runsO_.push_back(toOurs_->runOf(name));
      runsT_.push_back(toTheirs_->runOf(name));
      int32_t eq = equal(*toOurs_, runsO_.back(), ours, record);
      if (eq < 0) {
        const int32_t k = equal(*toTheirs_, runsT_.back(), theirs, record);
        if (k >= 0) eq = -2 - k;
      }
      eq_.push_back(eq);
      if (eq == -1) {
        kept_.push_back({static_cast<uint32_t>(eq_.size() - 1), keptBytes_.size(), keptNames_.size()});
        keptBytes_.append(record);
        keptNames_.append(name);
      }
    }
  }
  Namesakes::Pairs matches(MergeSide side) {
    const bool ours = side == MergeSide::Ours;
    const DanBytes& s = ours ? o_ : t_;
    std::optional<Namesakes>& named = ours ? toOurs_ : toTheirs_;
    auto p = named->pair(
        std::move(ours ? runsO_ : runsT_), [&](size_t i, size_t j) { return bytes(i) == s.record(j); },
        [this](size_t i) { return o_.kind().records().values(element(i)); },
        [&s](size_t j) { return s.kind().records().values(s.element(j)); });
    named.reset();  // its room is the merge's now
    auto& as = ours ? asOurs_ : asTheirs_;
    as.resize(eq_.size());
    for (size_t i = 0; i < as.size(); ++i) as[i] = p.match[i] >= 0 && bytes(i) == s.record(p.match[i]);
    return p;
  }
  bool same(size_t i, MergeSide side, size_t) const { return (side == MergeSide::Ours ? asOurs_ : asTheirs_)[i]; }
  json::Value values(size_t i, int32_t, int32_t) const { return o_.kind().records().values(element(i)); }
  json::Value dump(size_t i, int32_t, int32_t) const { return o_.kind().records().toJson(element(i)); }
  std::string_view key(size_t i) const {
    if (eq_[i] >= 0) return o_.key(eq_[i]);
    if (eq_[i] < -1) return t_.key(-2 - eq_[i]);
    const auto k = kept(i);
    return std::string_view(keptNames_).substr(k->name, (std::next(k) == kept_.end() ? keptNames_.size() : std::next(k)->name) - k->name);
  }

 private:
  struct Kept {
    uint32_t record;
    size_t bytes, name;  // starts in keptBytes_ and keptNames_
  };
  std::vector<Kept>::const_iterator kept(size_t i) const {
    return std::lower_bound(kept_.begin(), kept_.end(), i, [](const Kept& k, size_t r) { return k.record < r; });
  }
  std::string_view bytes(size_t i) const {
    if (eq_[i] >= 0) return o_.record(eq_[i]);
    if (eq_[i] < -1) return t_.record(-2 - eq_[i]);
    const auto k = kept(i);
    return std::string_view(keptBytes_).substr(k->bytes, (std::next(k) == kept_.end() ? keptBytes_.size() : std::next(k)->bytes) - k->bytes);
  }
  Element element(size_t i) const {
    if (eq_[i] >= 0) return o_.element(eq_[i]);
    if (eq_[i] < -1) return t_.element(-2 - eq_[i]);
    ArchiveReader in(bytes(i));
    return o_.kind().read(in, false);
  }
  const DanBytes &o_, &t_;
  std::optional<Namesakes> toOurs_, toTheirs_;  // until each side is paired
  // A record equal to it among its namesakes: j in OURS, else -2 - k for k in THEIRS; -1: none.
  std::vector<int32_t> eq_;
  std::vector<int32_t> runsO_, runsT_;  // its namesakes' runs in OURS and THEIRS, until they are paired
  std::vector<bool> asOurs_, asTheirs_;  // as its match in that side
  std::vector<Kept> kept_;  // the others
  std::string keptBytes_, keptNames_;
};

// The merge of databases. OURS and THEIRS stay held as bytes for saving; BASE is used up in the
// constructor.
class DanMerge final : public FileMerge {
 public:
  DanMerge(DanRecordStream& base, const std::string& baseName, std::string ours, const std::string& oursName,
           std::string theirs, const std::string& theirsName)
      : ours_(std::move(ours), oursName), theirs_(std::move(theirs), theirsName) {
    // Kinds are compared by the address of their handler. This has to precede the reading of BASE,
    // whose kept records are decoded with OURS's handler.
    for (const auto& [other, name] : {std::pair{&ours_, &oursName}, std::pair{&theirs_, &theirsName}})
      if (&other->kind() != &base.kind())
        throw FormatError(baseName + " holds " + base.kind().kind().name + " elements but " + *name + " holds " +
                          other->kind().kind().name + " elements");
    kind = base.kind().kind().name;
    StreamedBase b(base, ours_, theirs_);
    // Merger refers to the two sides, which are temporaries; they live until the end of this
    // statement, so `run` has to be called within it.
    result = Merger<DanBytesSide, StreamedBase>(b, DanBytesSide{ours_}, DanBytesSide{theirs_}).run();
    mergeHeaderMembers(databaseFileType().id, databaseHeaderMembers(base.header()), databaseHeaderMembers(ours_.header()),
                 databaseHeaderMembers(theirs_.header()), result);
  }

  void save(const std::function<void(std::string_view)>& sink) const override {
    // The header carries the count and is written before the records, so it must leave out the
    // same entries as the loop below: those that write nothing.
    const size_t count = result.size();
    // The count is stored as a 32-bit signed number; beyond that the cast below would change it.
    if (count > static_cast<size_t>(INT32_MAX)) throw FormatError("too many elements for one database");
    const json::Value* code = member(result.header, "databaseCode");
    ArchiveWriter w;
    writeDatabaseHeader(w, cp1251Member(result.header, "versionTag"), cp1251Member(result.header, "signature"),
                        static_cast<int32_t>(count), code && code->isInt() ? static_cast<int32_t>(code->integer()) : 0);
    PieceBuffer out(sink);
    // The buffer takes a copy, which lets the writer be cleared and used again for single records.
    out.add(w.bytes());
    const KindHandler& kind = ours_.kind();
    for (const MergedRecord& m : result.records) {
      switch (m.from) {
        // A record taken whole is copied byte for byte, without being decoded and encoded again.
        case MergedRecord::From::Ours: out.add(ours_.record(m.ours)); break;
        case MergedRecord::From::Theirs: out.add(theirs_.record(m.theirs)); break;
        case MergedRecord::From::Values:
          // Without clearing, the header or the record built before would be written again.
          w.clear();
          kind.write(w, kind.records().fromValues(result.values[m.values]));
          out.add(w.bytes());
          break;
        case MergedRecord::From::Nothing: break;
      }
    }
    out.flush();
  }

  std::string_view name(const MergedRecord& m) const override {
    // A record that OURS removed has no place there, so its name comes from THEIRS.
    return m.ours >= 0 ? ours_.key(m.ours) : theirs_.key(m.theirs);
  }

 private:
  DanBytes ours_, theirs_;
};

// Turns an error reported in the loaded file into an exception that names the file.
PlainFile loadPlain(const PlainRecords& type, const std::string& bytes, const std::string& name) {
  PlainFile f = loadPlainFile(type, bytes);
  if (f.error) throw FormatError(f.error->message(name));
  return f;
}

// `ours` and `theirs` must be the lists that were merged, in the same order, since the result
// refers to them by place.
std::vector<Element> elementsOf(const RecordCodec& codec, const MergeResult& r, const std::vector<Element>& ours,
                                const std::vector<Element>& theirs) {
  std::vector<Element> out;
  out.reserve(r.size());
  for (const MergedRecord& m : r.records) {
    switch (m.from) {
      case MergedRecord::From::Ours: out.push_back(ours[m.ours]); break;
      case MergedRecord::From::Theirs: out.push_back(theirs[m.theirs]); break;
      case MergedRecord::From::Values: out.push_back(codec.fromValues(r.values[m.values])); break;
      case MergedRecord::From::Nothing: break;
    }
  }
  return out;
}

class PlainMerge final : public FileMerge {
 public:
  PlainMerge(const FileType& type, const std::string& base, const std::string& baseName, const std::string& ours,
             const std::string& oursName, const std::string& theirs, const std::string& theirsName)
      : type_(*type.records),
        base_(loadPlain(type_, base, baseName)),
        ours_(loadPlain(type_, ours, oursName)),
        theirs_(loadPlain(type_, theirs, theirsName)) {
    const auto shown = [&type](const Element&, std::string_view field) { return plainField(type.id, field); };
    const auto side = [&](const PlainFile& f) { return ElementSide{type_.codec, f.records, type_.typeField, shown}; };
    result = mergeSides(side(base_), side(ours_), side(theirs_));
    const auto members = [&](PlainHeader h) { return plainHeaderToJson(type_, type.name, h); };
    mergeHeaderMembers(type.id, members(base_.header), members(ours_.header), members(theirs_.header), result);
  }

  void save(const std::function<void(std::string_view)>& sink) const override {
    sink(savePlainFile(type_, cp1251Member(result.header, "versionTag"), cp1251Member(result.header, type_.nameMember),
                       elementsOf(type_.codec, result, ours_.records, theirs_.records)));
  }

  std::string_view name(const MergedRecord& m) const override {
    return type_.codec.text(m.ours >= 0 ? ours_.records[m.ours] : theirs_.records[m.theirs], type_.typeField);
  }

 private:
  // Declared before the files because their initialisers use it.
  const PlainRecords& type_;
  PlainFile base_, ours_, theirs_;
};

// A file of header members only: merged as its dump, and written as the dump imported.
class MembersMerge final : public FileMerge {
 public:
  MembersMerge(FileFormat format, std::string base, const std::string& baseName, std::string ours,
               const std::string& oursName, std::string theirs, const std::string& theirsName)
      : format_(format) {
    const auto members = [&](std::string bytes, const std::string& name) {
      // The members are returned by value, so they outlast the loaded file and its dump.
      return loadFile(std::move(bytes), format, name)->dump().object();
    };
    mergeHeaderMembers(format, members(std::move(base), baseName), members(std::move(ours), oursName),
                 members(std::move(theirs), theirsName), result);
  }

  void save(const std::function<void(std::string_view)>& sink) const override {
    // The merge leaves the format out of the header, so it is put back here, ahead of the merged
    // members.
    json::Object doc{{"format", formatName(format_)}};
    for (const auto& m : result.header) doc.push_back(m);
    sink(importFile(json::write(doc), format_));
  }

  std::string_view name(const MergedRecord&) const override { return {}; }

 private:
  FileFormat format_;
};

}  // namespace

bool MergeResult::settled() const {
  // True as well when there are no conflicts.
  return std::all_of(conflicts.begin(), conflicts.end(), [](const MergeConflict& c) { return c.chosen.has_value(); });
}

size_t MergeResult::size() const {
  return static_cast<size_t>(std::count_if(records.begin(), records.end(), [](const MergedRecord& m) {
    return m.from != MergedRecord::From::Nothing;
  }));
}

void settle(MergeResult& r, size_t conflict, MergeSide side) {
  // A conflict number out of range throws std::out_of_range.
  MergeConflict& c = r.conflicts.at(conflict);
  c.chosen = side;
  // Both values stay in the conflict, which is what lets a choice be reversed.
  const json::Value& value = side == MergeSide::Ours ? c.oursValue : c.theirsValue;
  if (c.record == MergeConflict::kHeader) {
    if (json::Value* v = member(r.header, c.field)) *v = value;
    return;
  }
  MergedRecord& m = r.records.at(c.record);
  // The record was built by field, so just this field is replaced and choices made for its other
  // fields remain.
  if (m.from == MergedRecord::From::Values) {
    if (json::Value* v = member(std::get<json::Object>(r.values[m.values].v), c.field)) *v = value;
    return;
  }
  // Here the whole record switches. If OURS changed it at place 4 and THEIRS removed it, choosing
  // THEIRS finds -1 and writes nothing; choosing OURS later finds 4 again, as the places are not
  // altered.
  const int32_t at = side == MergeSide::Ours ? m.ours : m.theirs;
  m.from = at < 0 ? MergedRecord::From::Nothing
                  : (side == MergeSide::Ours ? MergedRecord::From::Ours : MergedRecord::From::Theirs);
}

MergeResult mergeElements(const KindHandler& kind, const std::vector<Element>& base, const std::vector<Element>& ours,
                          const std::vector<Element>& theirs) {
  const auto shown = [&kind](const Element& e, std::string_view field) { return elementShown(kind, e, field); };
  const auto side = [&](const std::vector<Element>& records) {
    return ElementSide{kind.records(), records, nullptr, shown};
  };
  return mergeSides(side(base), side(ours), side(theirs));
}

std::vector<Element> mergedElements(const KindHandler& kind, const MergeResult& r, const std::vector<Element>& ours,
                                    const std::vector<Element>& theirs) {
  return elementsOf(kind.records(), r, ours, theirs);
}

std::unique_ptr<FileMerge> mergeFiles(const ByteSource& baseSource, const std::string& baseName, std::string ours,
                                      const std::string& oursName, std::string theirs, const std::string& theirsName,
                                      FileFormat format) {
  const FileType& type = fileType(format);
  if (type.recordsBySignature) {
    // The stream may be local, since the constructor of the merge reads it to the end.
    DanRecordStream records(baseSource, baseName);
    return std::make_unique<DanMerge>(records, baseName, std::move(ours), oursName, std::move(theirs), theirsName);
  }
  std::string base;
  // Reads up to 65536 bytes at a time and stops at the first piece of length 0.
  for (char piece[1 << 16]; const size_t n = baseSource(piece, sizeof piece);) base.append(piece, n);
  if (type.records) return std::make_unique<PlainMerge>(type, base, baseName, ours, oursName, theirs, theirsName);
  return std::make_unique<MembersMerge>(format, std::move(base), baseName, std::move(ours), oursName,
                                        std::move(theirs), theirsName);
}

}  // namespace quillon
