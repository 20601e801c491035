#pragma once
// How records of two lists are paired, for diff, merge and an update from a table alike: by their type
// name, and among namesakes by their order; a merge tells namesakes apart by their contents too.
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "core/json/json.h"

namespace quillon {

using KeyOf = std::function<std::string_view(size_t)>;

// `b`'s records by type name: each run of namesakes, in their order, found through a table of the names'
// hashes, and first where the last name found ends, as lists compared mostly keep their order.
class KeyRuns {
 public:
  KeyRuns(size_t b, KeyOf keyB);
  // Where the run named `key` starts among the runs; -1 where none is.
  int32_t find(std::string_view key) const;
  // The places of the records of the run that starts at `start`, in their order.
  std::span<const uint32_t> run(int32_t start) const;
  size_t size() const { return order_.size(); }
  uint32_t at(size_t place) const { return order_[place]; }
  bool starts(size_t place) const { return starts_[place]; }  // a run starts at `place` of order()
  bool single(int32_t start) const {
    return static_cast<size_t>(start) + 1 == order_.size() || starts_[static_cast<size_t>(start) + 1];
  }

 private:
  KeyOf keyB_;
  // The runs one after another, and each run's start at the slot its name's hash gives (the next one
  // free). Arrays of 32 bits: memory stays near the files'.
  std::vector<uint32_t> order_, slots_;
  std::vector<bool> starts_;
  mutable size_t next_ = 0;  // in order_, the place after the start of the last run found
};

// Pairs the records of a list read in order, one `next` each, with `b`'s: a list need not be held whole.
class KeyMatcher {
 public:
  KeyMatcher(size_t b, KeyOf keyB);
  // The place of the match of the next record among `b`'s; -1 where `b` has none left.
  int32_t next(std::string_view key);

 private:
  KeyRuns runs_;
  std::vector<uint32_t> taken_;  // at the start of each run, how many of its namesakes are matched already
};

// For each of `a`'s records, the place of its match among `b`'s; -1 where `b` has none left.
std::vector<int32_t> matchKeys(size_t a, const KeyOf& keyA, size_t b, const KeyOf& keyB);

// `b`'s records by type name. Other lists' records are paired with them by name, and namesakes by content:
// equal records first, then each with the one it shares the most fields with, where that is one both ways;
// only what content cannot tell is paired in order, and marked unsure.
class Namesakes {
 public:
  Namesakes(size_t b, KeyOf keyB) : runs_(b, std::move(keyB)) {}
  // Where the run of `b`'s records named `key` starts; -1 where none is.
  int32_t runOf(std::string_view key) const { return runs_.find(key); }
  // The places of the records of the run that starts at `start`, in their order.
  std::span<const uint32_t> run(int32_t start) const { return runs_.run(start); }

  struct Pairs {
    std::vector<int32_t> match;  // for each of `a`'s records, its match among `b`'s; -1: none
    std::vector<bool> unsure;    // paired (or left without a match) in order: its namesakes are too alike
  };
  using Same = std::function<bool(size_t a, size_t b)>;
  using FieldsOf = std::function<json::Value(size_t)>;  // a record's fields, as an object
  Pairs pair(size_t a, const KeyOf& keyA, const Same& same, const FieldsOf& fieldsA, const FieldsOf& fieldsB) const;
  // The same with each of `a`'s records given by its run (runOf its name), the room the pairs are made in.
  Pairs pair(std::vector<int32_t> runs, const Same& same, const FieldsOf& fieldsA, const FieldsOf& fieldsB) const;

 private:
  KeyRuns runs_;
};

}  // namespace quillon
