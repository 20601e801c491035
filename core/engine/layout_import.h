#pragma once
// A record written straight from its JSON text in the layout's order, without a value tree: the
// common item of an import, taken as the strict tree path would take it.
#include <memory>
#include <string_view>

#include "core/engine/layout.h"

namespace quillon {

class ArchiveWriter;

class DirectImporter {
 public:
  explicit DirectImporter(const Layout& layout);
  ~DirectImporter();
  DirectImporter(const DirectImporter&) = delete;
  DirectImporter& operator=(const DirectImporter&) = delete;
  // `text` is one JSON value followed by simdjson's padding. Writes the record and returns true when
  // the value is an object that holds each field the layout takes once, with its type, and nothing
  // else; false, with nothing written, for any other value, which the tree path then reads or refuses.
  bool operator()(std::string_view text, ArchiveWriter& out);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillon
