/*
 * Feeds an unpacked part to expat and forwards its callbacks to the virtual start(), end() and
 * text(). Exceptions must not cross expat's C code, so a callback's exception is stored, the
 * parser is stopped, and parseBuffered() rethrows it. The parser and the flags are not reset, so a
 * reader object serves one parse().
 */
#include "core/sheets/sheet_xml.h"

#include <expat.h>

#include <cstring>
#include <new>

#include "core/sheets/sheet_zip.h"

namespace quillon::sheet {
// One pass over the name: past its last colon, to its end.
std::string_view localName(const char* name) {
  // The result points into `name` and lives no longer than it: "table:table-row" gives
  // "table-row".
  const char* local = name;
  const char* p = name;
  for (; *p; ++p)
    if (*p == ':') local = p + 1;
  return {local, static_cast<size_t>(p - local)};
}

const char* attribute(const char** atts, std::string_view name) {
  // Names and values alternate up to a null name; the first match wins, whatever its prefix.
  for (; *atts; atts += 2)
    if (localName(atts[0]) == name) return atts[1];
  return nullptr;
}

XmlReader::~XmlReader() { XML_ParserFree(p_); }

void XmlReader::parse(const Zip& zip, const std::string& part, size_t limit) {
  part_ = part;
  // Unpacked straight into the parser's own buffer.
  zip.read(
      part, limit,
      [&](size_t size) {
        // A stopped parser gives out no buffer, and the null would be taken for lack of memory.
        if (done_) {
          spare_.resize(size);
          return spare_.data();
        }
        void* room = XML_GetBuffer(p_, static_cast<int>(size));
        if (!room) throw std::bad_alloc();
        return static_cast<char*>(room);
      },
      [&](size_t filled) { parseBuffered(filled, false); });
  // The final empty call lets expat report a part that ends with elements still open.
  parseBuffered(0, true);
}

XmlReader::XmlReader() {
  p_ = XML_ParserCreate("UTF-8");
  if (!p_) throw std::bad_alloc();
  XML_SetUserData(p_, this);
  XML_SetElementHandler(p_, onStart, onEnd);
  XML_SetCharacterDataHandler(p_, onText);
  // No part of a book declares entities: a declaration is refused before it can expand to anything.
  XML_SetStartDoctypeDeclHandler(p_, onDoctype);
}

void XmlReader::stop() {
  done_ = true;
  XML_StopParser(p_, XML_FALSE);
}

void XmlReader::parseBuffered(size_t size, bool last) {
  if (done_) return;
  const XML_Status status = XML_ParseBuffer(p_, static_cast<int>(size), last);
  // The order matters: a stop from a callback also makes expat return an error status, so a stored
  // exception, a wanted stop and a DOCTYPE are told apart before the status is read as bad XML.
  if (error_) std::rethrow_exception(error_);
  if (done_) return;
  if (doctype_) damaged("в части «" + part_ + "» объявлен тип документа (DOCTYPE), в таблицах его не бывает");
  if (status != XML_STATUS_OK)
    damaged("ошибка XML в части «" + part_ + "», строка " + std::to_string(XML_GetCurrentLineNumber(p_)) + ": " +
            XML_ErrorString(XML_GetErrorCode(p_)));
}

template <class F>
void XmlReader::guarded(void* self, F&& f) {
  XmlReader& r = *static_cast<XmlReader*>(self);
  // Expat may still deliver some events after XML_StopParser, and these must not reach the reader.
  if (r.error_ || r.done_) return;
  try {
    f(r);
  } catch (...) {
    r.error_ = std::current_exception();
    XML_StopParser(r.p_, XML_FALSE);
  }
}

void XmlReader::onStart(void* self, const char* name, const char** atts) {
  // Only the element's name loses its prefix here; attribute() does the same for attribute names
  // when they are looked up.
  guarded(self, [&](XmlReader& r) { r.start(localName(name), atts); });
}

void XmlReader::onEnd(void* self, const char* name) {
  guarded(self, [&](XmlReader& r) { r.end(localName(name)); });
}

void XmlReader::onText(void* self, const char* s, int len) {
  guarded(self, [&](XmlReader& r) { r.text(std::string_view(s, static_cast<size_t>(len))); });
}

void XmlReader::onDoctype(void* self, const char*, const char*, const char*, int) {
  XmlReader& r = *static_cast<XmlReader*>(self);
  r.doctype_ = true;
  XML_StopParser(r.p_, XML_FALSE);
}

}  // namespace quillon::sheet
