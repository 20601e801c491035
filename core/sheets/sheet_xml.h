#pragma once
// A part of a spreadsheet's archive read as XML (expat), as a stream of events with the prefixes of the
// names dropped.
#include <exception>
#include <string>
#include <string_view>

struct XML_ParserStruct;

namespace quillon::sheet {

class Zip;

// A name without its prefix.
std::string_view localName(const char* name);
// The value of the attribute of that local name, or null.
const char* attribute(const char** atts, std::string_view name);

class XmlReader {
 public:
  virtual ~XmlReader();

  // Parses a part of the archive as it is unpacked; a fault of it throws.
  void parse(const Zip& zip, const std::string& part, size_t limit);

 protected:
  XmlReader();
  virtual void start(std::string_view name, const char** atts) = 0;
  virtual void end(std::string_view name) = 0;
  virtual void text(std::string_view) {}
  // Ends the parse early, as a success: the rest of the part is not needed.
  void stop();

 private:
  // The last `size` bytes of the parser's buffer parsed; `last`: the part has ended.
  void parseBuffered(size_t size, bool last);
  template <class F>
  static void guarded(void* self, F&& f);
  static void onStart(void* self, const char* name, const char** atts);
  static void onEnd(void* self, const char* name);
  static void onText(void* self, const char* s, int len);
  static void onDoctype(void* self, const char*, const char*, const char*, int);

  XML_ParserStruct* p_ = nullptr;
  std::string part_;
  std::exception_ptr error_;
  bool doctype_ = false;
  bool done_ = false;
  std::string spare_;  // where the rest of a part goes once the parse has stopped: it is unpacked all the same
};

}  // namespace quillon::sheet
