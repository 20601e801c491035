// Every file the editors and the command-line tool read is written back byte for byte, also through its
// JSON dump; a file in a kind's previous layout is converted on loading and saved in the current one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fake_ui.h"
#include "fixtures.h"
#include "core/formats/code_file.h"
#include "core/formats/database_file.h"
#include "core/formats/formats.h"
#include "core/formats/plain_file.h"
#include "core/formats/price_file.h"
#include "core/formats/version_file.h"

using namespace quillon;
using namespace quillon::test;

namespace {

// Members of an element's dump, each on one line (fixtures.h `compact`); "-": no member's name contains
// the key.
using Members = std::vector<std::pair<std::string, std::string>>;

// A microcontroller: its texts and flags, the fields its previous layout lacks but for the watchdog
// picture, the oscillator pictures, the watchdog picture, then the counts and lists.
Record mk(const char* type, const Record& added, const std::string& watchdogPicture, const Record& lists) {
  // Concatenates the pieces in file order: the type, ten texts t0 to t9, one flag, the seven added
  // values, three texts c0 to c2, the watchdog picture and the lists. The picture is a parameter
  // of its own because it stands after the c texts, apart from the other added fields.
  return cat({{type}, record({}, 10, "t"), {"#1"}, added, record({}, 3, "c"), {watchdogPicture}, lists});
}
// Both counts come before either list: one function and two pins, then "ADC", then the pins as
// symbol, purpose and inverted flag, so PB0/clock/0 and RESET/reset/1. A string starting with "#"
// stands for an integer throughout these records.
const Record kMkLists = {"#1", "#2", "ADC", "PB0", "clock", "#0", "RESET", "reset", "#1"};
// Two zero counts with no items behind them, so the record ends right after its counts.
const Record kMkNoLists = {"#0", "#0"};

// An Arduino board with two information items, two pins and three sketch lines, and one with none.
const Record kBoard = cat({{"Uno", "pic", "68.6", "53.4", "AR_MK", "#2", "#2", "#3"},
                           {"MK", "ATmega328", "#0", "UART", "", "#1"},
                           {"D3", "PWM out", "#0", "#1", "RESET", "reset", "#3", "#0"},
                           {"void setup()", "{", "}"}});
const Record kEmptyBoard = {"Empty", "pic", "68.6", "53.4", "AR_MK", "#0", "#0", "#0"};

// The number comes first and the size text second; the text goes through the archive writer, so an
// empty one still leaves its length in the file.
std::string versionFile(int32_t number, const std::string& updateSize) {
  ArchiveWriter w;
  w.writeInt(number);
  w.writeString(updateSize);
  return w.bytes();
}

// A non-null `kind` makes the case a database built from `records`; a null one means `bytes` is
// the file as it stands and `format` has to be set. The defaults let a table entry name just what
// differs, but designated initializers must follow the order of the members here, so moving a
// member means reordering the entries.
struct Case {
  std::string what;
  // An element database: its kind, records, the members expected in its first element's dump, the tag
  // (none: the kind's current one) and the code.
  const char* kind = nullptr;
  std::vector<Record> records = {};
  // Each member is looked up by name in the dump of the first element; the later records of a case
  // are checked by value and not through this list.
  Members dump = {};
  // Optional so that an empty tag can be told from no tag at all: the Arduino case with "" writes
  // a file whose tag is empty, while a case that leaves this out gets the kind's current tag.
  std::optional<std::string> tag = {};
  // The database code written into the header. The loader must return this same number, so a
  // negative value such as -5 has to survive as well.
  int32_t code = 7;
  // Any other format gives its bytes.
  FileFormat format = FileFormat::Dan;
  std::string bytes = {};

  std::string tagOf() const { return tag.value_or(kindNamed(kind).kind().currentTag); }
  // Rebuilds the file from the records at each call, and both the expected bytes and the loader's
  // input come from here.
  std::string file() const { return kind ? danFile(tagOf(), sig(kindNamed(kind)), records, code) : bytes; }
};

// The string is sized to 256 first and filled by index, so the zero byte at position 0 is part of
// it and does not end it. The counter is an int because a char could not reach 256 and the loop
// would not finish.
std::string everyByte() {
  std::string s(256, '\0');
  for (int b = 0; b < 256; ++b) s[b] = static_cast<char>(b);
  return s;
}

// The entries are in a kind's current layout, or carry a tag that is read as such, so none of them
// may be reported as converted. Layouts that need converting belong in conversions().
std::vector<Case> roundTripCases() {
  // Two entries at opposite ends: one with colours, gaps between its texts and a group, the other
  // nearly empty and holding -1, so empty texts and a negative integer are both written back.
  const CodeEntry band{"KS", u("Синий"), u("Черный"), "", "r1", "", "r3", 1, "G1"};
  const CodeEntry bare{"B", "", "", "", "", "", "", -1, "G9"};
  return {
      {.what = "zener diodes, whose database code may be negative",
       .kind = "STAB",
       .records = {stabFields("BZX55C3V3"), stabFields("KS156A", "")},
       .dump = {{"typeName", "\"BZX55C3V3\""}, {"scheme", "\"scheme\""}},
       .code = -5},
      {.what = "a byte the code page leaves undefined passes the dump as it is",
       .kind = "STAB",
       .records = {stabFields("\xC4\x98", "\x98")}},
      {.what = "every byte value in a text, escaped or converted as it should be",
       .kind = "STAB",
       .records = {stabFields(everyByte())}},
      {.what = "texts longer than the dump's buffer, among short ones",
       .kind = "STAB",
       .records = {stabFields(std::string(5000, '\xC0'), std::string(20000, 'a') + everyByte())}},
      {.what = "ordinary diodes",
       .kind = "DIOD",
       .records = {record({"KD521", "OB", "R", "DO-35", "KD522"}, 16)},
       .dump = {{"typeName", "\"KD521\""}}},
      {.what = "light-emitting diodes", .kind = "DIOD", .records = {record({"AL307", "IZ", "E", "5mm", ""}, 15)}},
      {.what = "a diode of an unknown family carries no block",
       .kind = "DIOD",
       .records = {{"X", "ZZ", "R", "c", "a"}}},
      {.what = "bipolar transistors",
       .kind = "TRANZ",
       .records = {record({"KT315", "BT", "R", "TO-92", "MM", "BC547"}, 36)},
       .dump = {{"typeName", "\"KT315\""}}},
      {.what = "field-effect transistors",
       .kind = "TRANZ",
       .records = {record({"KP303", "PT", "R", "", "EM", ""}, 20)}},
      {.what = "unijunction transistors", .kind = "TRANZ", .records = {record({"KT117", "OT", "R", "", "EM", ""}, 20)}},
      {.what = "digital transistors", .kind = "TRANZ", .records = {record({"DTC114", "DIG", "E", "", "", ""}, 6)}},
      {.what = "GaAs transistors", .kind = "TRANZ", .records = {record({"ATF", "SVCH_GAAS_P", "E", "", "", ""}, 7)}},
      {.what = "transistor family codes are compared with case",
       .kind = "TRANZ",
       .records = {{"Q", "bt", "R", "", "", ""}}},
      {.what = "varicaps", .kind = "VAR", .records = {record({"KV109"}, 13)}, .dump = {{"typeName", "\"KV109\""}}},
      {.what = "packages", .kind = "KORPUS", .records = {{"SOT-23", "E", "KT-46"}}},
      {.what = "fuse holders, with an integer field",
       .kind = "DERGPRED",
       .records = {{"FH1", "A", "R", "5x20", "250", "6.3", "MP", "#5", "BAK", "MED_SER", "x"}},
       .dump = {{"isDiameter", "5"}}},
      {.what = "diode optocouplers",
       .kind = "OPTP",
       .records = {record({"AOD101", "DI", "R", "DIP", "", "dia"}, 10)},
       .dump = {{"typeName", "\"AOD101\""}}},
      {.what = "transistor optocouplers",
       .kind = "OPTP",
       .records = {record({"AOT101", "TR", "R", "DIP", "", ""}, 12)}},
      {.what = "thyristor optocouplers",
       .kind = "OPTP",
       .records = {record({"AOU103", "TI", "E", "DIP", "MOC", ""}, 14)}},
      {.what = "photodiodes",
       .kind = "FOTOALEM",
       .records = {record({"FD256", "F_D", "R", "", "B", "850"}, 6)},
       .dump = {{"typeName", "\"FD256\""}}},
      {.what = "phototransistors", .kind = "FOTOALEM", .records = {record({"L14G", "F_T", "E", "", "P", "940"}, 6)}},
      {.what = "a photoelement of an unknown family carries no block",
       .kind = "FOTOALEM",
       .records = {record({"odd", "F_X", "E", ""}, 2)}},
      {.what = "a microcircuit of a type without parameters keeps its lists",
       .kind = "MS",
       .records = {cat({msHead("VD", "MS_VD"), {"#1", "#1", "#0", "a"}})},
       .dump =
           {{"functions", "[\"a\"]"}, {"pins", "[]"}, {"functionCount", "-"}, {"pinCount", "-"}, {"delayTime", "-"}}},
      {.what = "the corrector's delay block is there without its parameters",
       .kind = "MS",
       .records = {cat({msHead("KSC0", "MS_KSC"), {"#0", "#0", "#1", "S", "P", "#1"}, msDelayBlock()})},
       .dump = {{"delayPicture", "\"pic\""}, {"s1DelayIncrement", "\"d12\""}, {"lumaDelay", "-"}}},
      {.what = "the corrector's parameters; its arrays keep their lengths and a pin's inverted 5 stays 5",
       .kind = "MS",
       .records = {cat({msHead("TDA4565", "MS_KSC"),
                        {"#1", "#2", "#2", "f1", "f2", "GND", "x", "#0", "IN", "y", "#5", "#1", "#7"},
                        record({}, 8, "k"),
                        msDelayBlock()})},
       .dump = {{"lumaDelay", "1"},
                {"apertureCorrection", "\"k7\""},
                {"jumpers", "[5, 0, 0, 5, 0, 0, 5, 0, 0, 5, 0, 0]"},
                {"pinVoltageFrom", "[\"d0\", \"d1\", \"d2\", \"d3\"]"},
                {"pinVoltageTo", "[\"d4\", \"d5\", \"d6\", \"d7\"]"},
                {"delayTime", "[\"d8\", \"d9\", \"d10\", \"d11\"]"},
                {"pins",
                 "[{\"symbol\": \"GND\", \"purpose\": \"x\", \"inverted\": 0}, "
                 "{\"symbol\": \"IN\", \"purpose\": \"y\", \"inverted\": 5}]"}}},
      {.what = "an amplifier's parameters",
       .kind = "MS",
       .records = {cat(
           {msHead("U1", "MS_UNCH"), {"#1", "#1", "#0", "amp", "#1", "#0", "#1", "#0"}, record({}, 7, "u")})},
       .dump = {{"noiseReduction", "1"}, {"channelSeparation", "\"u6\""}, {"delayPicture", "-"}}},
      {.what = "an amplifier without parameters",
       .kind = "MS",
       .records = {cat({msHead("U0", "MS_UNCH"), {"#0", "#0", "#0"}})},
       .dump = {{"noiseReduction", "-"}}},
      {.what = "a stabilizer's parameters under any non-zero flag, the shown texts of one never confirmed kept",
       .kind = "MS",
       .records = {cat(
           {msHead("ST", "MS_STABILIZ"), {"#3", "#0", "#0"}, record({}, 7, "s"), {u("Линейные"), "OTR", u("мА")}})},
       .dump = {{"regulatorKind", "\"Линейные\""}, {"currentUnit", "\"мА\""}}},
      {.what = "a microcircuit type of no block ignores the parameters flag",
       .kind = "MS",
       .records = {cat({msHead("X", "MS_OTHER"), {"#1", "#1", "#1", "z", "A", "B", "#0"}})},
       .dump = {{"regulatorKind", "-"}, {"delayPicture", "-"}}},
      {.what = "pin designations", .kind = "PIN", .records = {{"KT315", "R", "", "TO-92", "T", "K"}}},
      {.what = "DIP switches", .kind = "PEREKL", .records = {record({"DS-04", "E", "DIP-8", "", "DIP", "flat"}, 11)}},
      {.what = "rocker switches", .kind = "PEREKL", .records = {record({"KCD1", "R", "", "", "KLAV", ""}, 11)}},
      {.what = "a switch of neither family has six values",
       .kind = "PEREKL",
       .records = {{"odd", "R", "", "", "dip", ""}}},
      {.what = "microcontrollers, with and without lists",
       .kind = "MK",
       .records = {mk("ATmega8", {"n0", "n1", "n2", "n3", "#1", "#0", "#7"}, "wdt", kMkLists),
                   mk("PIC16", {"", "", "", "", "#0", "#0", "#0"}, "", kMkNoLists)},
       .dump = {{"watchdogPicture", "\"wdt\""},
                {"hasI2c", "7"},
                {"functions", "[\"ADC\"]"},
                {"pins",
                 "[{\"symbol\": \"PB0\", \"purpose\": \"clock\", \"inverted\": 0}, "
                 "{\"symbol\": \"RESET\", \"purpose\": \"reset\", \"inverted\": 1}]"},
                {"functionCount", "-"},
                {"pinCount", "-"}},
       .code = 4},
      {.what = "SMD codes of no type block",
       .kind = "SMD_CODES",
       .records = {{"1A", "BC846", "Phi", "sot23", "SOT-23", "NOT"}}},
      {.what = "SMD codes of zener diodes",
       .kind = "SMD_CODES",
       .records = {record({"Z1", "BZX84", "Nat", "", "", "zener_dual_ca"}, 3)}},
      {.what = "SMD codes of digital transistors",
       .kind = "SMD_CODES",
       .records = {record({"24", "DTC", "Roh", "", "", "d_npn_pnp"}, 4)}},
      {.what = "SMD codes of varicaps",
       .kind = "SMD_CODES",
       .records = {record({"V2", "BB", "Sie", "", "", "var"}, 1)}},
      {.what = "SMD codes of Schottky diodes",
       .kind = "SMD_CODES",
       .records = {record({"S4", "BAT", "Zet", "", "", "d_diode_s_cc"}, 3)}},
      {.what = "SMD type codes are compared with case",
       .kind = "SMD_CODES",
       .records = {{"Q", "x", "", "", "", "Var"}}},
      {.what = "Arduino modules with items, pins and a sketch, under the tag they have",
       .kind = "ARDUINO",
       .records = {kBoard, kEmptyBoard},
       .dump = {{"infoItems",
                 "[{\"key\": \"MK\", \"value\": \"ATmega328\", \"flag\": 0}, "
                 "{\"key\": \"UART\", \"value\": \"\", \"flag\": 1}]"},
                {"pins",
                 "[{\"symbol\": \"D3\", \"purpose\": \"PWM out\", \"inverted\": 0, \"pwm\": 1}, "
                 "{\"symbol\": \"RESET\", \"purpose\": \"reset\", \"inverted\": 3, \"pwm\": 0}]"},
                {"sketchLines", "[\"void setup()\", \"{\", \"}\"]"},
                {"Count", "-"}},
       .tag = "TSR10",
       .code = 9},
      {.what = "Arduino modules under another tag",
       .kind = "ARDUINO",
       .records = {kBoard, kEmptyBoard},
       .tag = "TSR12"},
      {.what = "Arduino modules under an empty tag", .kind = "ARDUINO", .records = {kBoard, kEmptyBoard}, .tag = ""},
      {.what = "connectors", .kind = "CN", .records = {{"DB-9", "E", "db9"}}},
      {.what = "colour codes",
       .format = FileFormat::Cod,
       .bytes = codFile("TSR23", "SPECIFIC_CODE_STAB", {band, bare})},
      {.what = "colour codes under another tag, read in the current layout",
       .format = FileFormat::Cod,
       .bytes = codFile("", "SPECIFIC_CODE_DIOD", {band})},
      {.what = "a price list, a category the editor does not show and a long name included",
       .format = FileFormat::Pl,
       .bytes = priceFile("1.0", "prices",
                          {{"KT315", "10", "R", 0}, {"E9", "1", "", 9}, {std::string(300, 'N'), "", "E", 5}})},
      {.what = "the version file", .format = FileFormat::InfoVer, .bytes = versionFile(92, u("23,4 МБ"))},
      {.what = "the version file with -1 and no size", .format = FileFormat::InfoVer, .bytes = versionFile(-1, "")},
  };
}

// The record as held in memory: the file's values in file order, a list's count where the file has it.
void expectHolds(const Element& e, const Record& r) {
  // Ends this function when the sizes differ, since the loop below indexes the element by the
  // record's positions. It returns from this helper alone; the caller goes on with its next
  // element.
  ASSERT_EQ(e.size(), r.size());
  for (size_t i = 0; i < r.size(); ++i) {
    // An integer is spelled with a leading "#" that is cut off before the comparison, so "#5" must
    // be held as the number 5. Other values are compared as raw bytes, in the file's own encoding
    // and not in UTF-8.
    if (isInteger(r[i]))
      EXPECT_EQ(e.integer(i), std::stoi(r[i].substr(1))) << i;
    else
      EXPECT_EQ(e.text(i), r[i]) << i;
  }
}

// What the format's editor writes after opening the file.
std::string editorSaves(const Case& c) {
  // Takes the route of the editor in charge of the format: load the bytes, then save from the
  // loaded header and records, so a header field lost in loading shows up as a difference in the
  // saved bytes.
  const std::string file = c.file();
  switch (c.format) {
    case FileFormat::Dan: {
      // The checks here are EXPECT and not ASSERT, because a failing ASSERT returns without a
      // value and this function has to return a string.
      const LoadResult r = loadDatabase(file, kindNamed(c.kind));
      EXPECT_FALSE(r.error);
      // The tag and signature are those found in the file and not the kind's current ones, which
      // is what keeps "TSR12" or an empty tag on an Arduino file. A file without a database code
      // is saved with 0.
      return saveDatabase(r.db.versionTag, r.db.signature, r.db.databaseCode.value_or(0), r.db.elements,
                          kindNamed(c.kind));
    }
    case FileFormat::Cod:
    case FileFormat::Pl: {
      // Colour codes and price lists share one loader and saver; the record description taken from
      // the file type is what tells them apart, so both types must have one.
      const PlainRecords& records = *fileType(c.format).records;
      const PlainFile l = loadPlainFile(records, file);
      EXPECT_FALSE(l.error);
      EXPECT_EQ(l.header.convertedFrom, "");
      return savePlainFile(records, l.header.versionTag, l.header.name, l.records);
    }
    case FileFormat::InfoVer:
      return serializeVersionInfo(parseVersionInfo(file));
  }
  // Reached only by a format value that matches none of the cases above; the empty result then
  // fails the caller's comparison with the file.
  return {};
}

// True when no member of the dump is a list or an object. The caller relies on it before pairing
// members with record values by position, as a list folds several file values and its count into
// one member.
bool flat(const json::Value& dump) {
  for (const auto& [key, value] : dump.object())
    if (value.isArray() || value.isObject()) return false;
  return true;
}

// A database case's elements as loaded, in JSON and through their edit dialogs.
void expectElementsKept(const Case& c) {
  const KindHandler& kind = kindNamed(c.kind);
  // The load error itself is checked in editorSaves, which runs first on the same case; here a
  // failed load would show as a wrong element count.
  const LoadResult r = loadDatabase(c.file(), kind);
  EXPECT_EQ(r.db.versionTag, c.tagOf());
  EXPECT_EQ(r.db.convertedFrom, "");
  EXPECT_EQ(r.db.databaseCode, c.code);
  // The loop below indexes both sequences with the same i, so unequal lengths end the function
  // here.
  ASSERT_EQ(r.db.elements.size(), c.records.size());
  for (size_t i = 0; i < c.records.size(); ++i) {
    SCOPED_TRACE(i);
    const Element& e = r.db.elements[i];
    expectHolds(e, c.records[i]);
    // Goes through the written text and back, not just through the value tree, so escaping and the
    // conversion to and from UTF-8 are part of what is checked.
    EXPECT_EQ(kind.fromJson(json::parse(json::write(kind.toJson(e)))), e);
    // OK on an untouched edit dialog changes nothing, whatever codes the record holds.
    FakeUi ui;
    // Queues one scripted answer that leaves the dialog's fields alone and returns true, which
    // stands for pressing OK.
    ui.dialogs.push_back([](DialogModel&) { return true; });
    // The dialog works on a copy, so the loaded element stays available as the thing to compare
    // with. The comparison is made when edit() reports true; on false there is no accepted result
    // to judge.
    Element edited = e;
    if (kind.edit(ui, edited)) {
      EXPECT_EQ(edited, e);
    }
  }

  const json::Value first = kind.toJson(r.db.elements[0]);
  // A record without lists dumps one member per value, in file order.
  if (flat(first)) {
    // Compares by position, so the order of the members matters as well as their values. An
    // integer "#5" must appear as 5, and a text is converted from Windows-1251 to UTF-8 and then
    // written as a JSON string.
    const Record& values = c.records[0];
    // Needed before the indexed loop below; a mismatch ends the whole function, so the expected
    // members of `c.dump` are then not looked at.
    ASSERT_EQ(first.object().size(), values.size());
    for (size_t i = 0; i < values.size(); ++i)
      EXPECT_EQ(compact(first.object()[i].second),
                isInteger(values[i]) ? values[i].substr(1) : compact(cp1251ToUtf8(values[i])));
  }
  for (const auto& [key, value] : c.dump) {
    // The key is searched for inside each member's name, not compared with the whole of it:
    // "Count" therefore rules out every name that contains it, with that capital letter, such as a
    // "pinCount".
    if (value == "-") {
      for (const auto& member : first.object()) EXPECT_EQ(member.first.find(key), std::string::npos) << member.first;
    } else {
      // The lookup yields a pointer, null for a missing member, so it is asserted before being
      // followed. The expected texts are in the one-line form of `compact`, where an array reads
      // like [5, 0, 0].
      const json::Value* v = first.find(key);
      ASSERT_TRUE(v) << key;
      EXPECT_EQ(compact(*v), value) << key;
    }
  }
}

}  // namespace

// Each case takes three routes: through the editor's loader and saver, through the tool's loaded
// file, and out to a dump and back in. All three are compared with the same bytes, and database
// cases are then checked element by element.
TEST(RoundTrip, EveryFileIsWrittenBackByteForByteDirectlyAndThroughItsDump) {
  for (const Case& c : roundTripCases()) {
    SCOPED_TRACE(c.what);
    // Built once and reused, so the input and the expected output of all the routes below are the
    // same string.
    const std::string file = c.file();
    EXPECT_EQ(editorSaves(c), file);

    // The command-line tool's save, dump and import.
    const auto loaded = loadFile(file, c.format, "f");
    // The note is where a conversion is announced, so it must stay empty for a file that was not
    // converted, also when its tag is not the usual one.
    EXPECT_EQ(loaded->note(), "");
    EXPECT_EQ(loaded->saved(), file);
    std::string dump;
    // The dump arrives in parts whose boundaries are not fixed, so they are joined before anything
    // is compared.
    loaded->writeDump([&](std::string_view part) { dump += part; });
    EXPECT_EQ(json::write(json::parse(dump)), dump);  // streamed, it is the document written whole
    // That member marks a file that was converted on loading; searching the text for it would also
    // catch it at another level than the top one.
    EXPECT_EQ(dump.find("convertedFrom"), std::string::npos);
    // Import gets nothing but the dump and the format, so the header's tag, signature and code
    // must all be recoverable from the text.
    EXPECT_EQ(importFile(dump, c.format), file);

    if (c.kind) expectElementsKept(c);
  }
}

// The tool's save copies records as the file holds them, but one whose texts the file spells otherwise than
// the writer (a long form of a length, 16-bit characters) is written value by value, wherever it stands; the
// output comes in pieces of at least 64 KiB cut after whole records.
TEST(RoundTrip, TheToolsSaveRewritesOnlyTheRecordsSpelledOtherwise) {
  // The saver's expected output is the file in the writer's own spelling, so the test builds one
  // plain file and one that differs from it just in how four texts are encoded.
  const std::string tag = kindNamed("STAB").kind().currentTag;
  std::vector<Record> records;
  // The names Z0 to Z2999 make each record distinct, so a record lost, repeated or moved changes
  // the output. There are enough of them to make the output come in several pieces.
  for (int i = 0; i < 3000; ++i) records.push_back(stabFields("Z" + std::to_string(i)));
  const std::string plain = stabFile(tag, records);
  // Writes one record alone, giving the exact bytes it takes in the usual spelling; both the cut
  // positions and the respelled records are derived from this.
  auto encoded = [](const Record& r) {
    ArchiveWriter w;
    writeRecord(w, r);
    return w.take();
  };
  // A file with no records whose header claims 3000 of them. It ends exactly where the first
  // record has to begin, so appending the encoded records gives a complete file.
  std::string header = stabFile(tag, {}, 7, static_cast<int32_t>(records.size()));
  std::set<size_t> ends;
  size_t at = header.size();
  // Adds the record's length to the running offset and stores the result. With a header of 50
  // bytes and records of 100, the set would hold 150, 250 and so on: the offsets at which a piece
  // may end.
  for (const Record& r : records) ends.insert(at += encoded(r).size());
  // Writes the number low byte first in the given width: little(5, 2) gives the bytes 05 00.
  auto little = [](uint64_t v, int width) {
    std::string s;
    for (int k = 0; k < width; ++k) s += static_cast<char>(v >> (8 * k));
    return s;
  };
  // The first text of a record in each other spelling (the 2-, 4- and 8-byte lengths and 16-bit
  // characters), at the start, amid and at the end.
  const std::pair<size_t, int> spelled[] = {{0, 2}, {1500, 4}, {1501, 8}, {2999, 16}};
  // Starts from the same header as the plain file, because the record count is unaffected by how
  // the texts are spelled.
  std::string file = header;
  for (size_t i = 0; i < records.size(); ++i) {
    std::string bytes = encoded(records[i]);
    const std::string& first = records[i][0];
    for (const auto& [record, form] : spelled) {
      // A record not listed in `spelled` keeps its usual bytes. The neighbours 1500 and 1501 are
      // both listed, so two rewritten records also come directly one after the other.
      if (record != i) continue;
      std::string text = first;
      if (form == 16) {
        text.clear();
        // Widens each character to 16 bits by putting a zero byte after it, which is enough here
        // because the names are plain ASCII.
        for (const char c : first) text += std::string{c, '\0'};
      }
      // A length field filled with ones passes on to the next wider one, so the marks add up: one
      // byte for the 2-byte form, 1 + 2 = 3 for the 4-byte form and 1 + 2 + 4 = 7 for the 8-byte
      // form. The 16-bit form has a three-byte mark of its own.
      const std::string marks = form == 2   ? "\xFF"
                                : form == 4 ? "\xFF\xFF\xFF"
                                : form == 8 ? std::string(7, '\xFF')
                                            : "\xFF\xFE\xFF";
      // The length counts characters and not bytes: Z2999 in 16-bit form says 5 and is followed by
      // 10 bytes. The cut at 1 + first.size() removes the usual spelling, one length byte and the
      // text, which holds because these names are far too short to need a longer length.
      bytes = marks + little(first.size(), form == 16 ? 1 : form) + text + bytes.substr(1 + first.size());
    }
    file += bytes;
  }
  // Both inputs must give the same output: the plain file unchanged, and the respelled one brought
  // back to the writer's spelling.
  for (const std::string& input : {plain, file}) {
    std::vector<std::string> pieces;
    // Each piece is copied into a string of its own, as a view is good only for what its owner
    // keeps, and the loaded file is a temporary that is gone after this statement.
    loadFile(input, FileFormat::Dan, "f")->save([&](std::string_view p) { pieces.emplace_back(p); });
    std::string whole;
    for (size_t i = 0; i < pieces.size(); ++i) {
      whole += pieces[i];
      // The last piece holds whatever is left over, so it may be shorter than the minimum and is
      // exempt from both checks.
      if (i + 1 == pieces.size()) continue;
      EXPECT_GE(pieces[i].size(), size_t(1) << 16);
      // `whole` already includes the current piece, so its size is the offset of the cut. The
      // offsets in `ends` come from the usual spelling and so fit the output for either input.
      EXPECT_TRUE(ends.count(whole.size())) << whole.size();
    }
    // At least three pieces mean that two cuts or more were really checked; with a single piece
    // the checks above would pass without testing anything.
    EXPECT_GT(pieces.size(), 2u);
    EXPECT_EQ(whole, plain);
  }
}

// A list that promises a negative count holds no items: the editor's load and save, the tool's save (which
// copies records without building elements) and its dump all say so alike.
TEST(RoundTrip, ANegativeListCountIsWrittenAsAnEmptyListOnEveryPath) {
  const KindHandler& ms = kindNamed("MS");
  const std::string tag = ms.kind().currentTag;
  // The three integers are the parameters flag, the function count of -3 and the pin count. No
  // items follow, so a reader that took the -3 for anything but an empty list would run out of
  // step with the bytes.
  const std::string file = danFile(tag, sig(ms), {cat({msHead("VD", "MS_VD"), {"#1", "#-3", "#0"}})});
  // The same record with 0 in place of -3: a save writes the size the list really has and not the
  // count it was loaded with.
  const std::string expected = danFile(tag, sig(ms), {cat({msHead("VD", "MS_VD"), {"#1", "#0", "#0"}})});
  const LoadResult r = loadDatabase(file, ms);
  ASSERT_FALSE(r.error);
  EXPECT_EQ(saveDatabase(r.db.versionTag, r.db.signature, 7, r.db.elements, ms), expected);
  const auto loaded = loadFile(file, FileFormat::Dan, "f");
  EXPECT_EQ(loaded->saved(), expected);
  // The dump must not show the -3 either, so it is compared with the dump of the corrected file.
  EXPECT_EQ(compact(loaded->dump()), compact(loadFile(expected, FileFormat::Dan, "f")->dump()));
}

namespace {

// A kind whose records hold lists, with a file of three records: the middle one's lists full, but for
// what `counts` claims (kRealSize: each list's real size; 0 or less: the list left out).
struct ListedKind {
  const char* kind;
  // How many lists a record of the kind has, which is also the length the vector given to `file`
  // must have, with its counts in file order.
  size_t lists;
  // A plain function pointer, which the lambdas below convert to because they capture nothing.
  std::string (*file)(const std::vector<int32_t>& counts);
};

template <class T>
void claim(std::vector<T>& list, int32_t& count, int32_t claimed) {
  // The count is set apart from the list, so a file can claim more items than it holds: INT32_MAX
  // leaves the items in place under a false count.
  count = claimed;
  // With a claim of 0 or less the items are removed, because a reader takes none and would
  // otherwise read them as the following fields. kRealSize is ruled out by name, so the marker
  // itself never empties a list.
  if (claimed != kRealSize && claimed <= 0) list.clear();
}

// The counts are applied to the middle record, with a plain one on either side: the first shows
// what is kept when the load breaks off, the last shows that reading is still in step afterwards.
const ListedKind kListedKinds[] = {
    {"ARDUINO", 3,
     [](const std::vector<int32_t>& c) {
       Board b{"B", "AR_MK", {{"MK", "ATmega328", 0}, {"UART", "", 1}}, {{"D3", "PWM out", 0, 1}, {"RESET", "reset", 3, 0}},
               {"void setup()", "{", "}"}};
       // The indexes of `c` follow the order of the lists: items, pins, sketch lines. The same
       // index in `counts` receives the claim, so each list and its count must be passed together.
       claim(b.items, b.counts[0], c[0]);
       claim(b.pins, b.counts[1], c[1]);
       claim(b.sketch, b.counts[2], c[2]);
       Board first, last;
       first.name = "first";
       last.name = "last";
       return arduinoFile({first, b, last});
     }},
    {"MK", 2,
     [](const std::vector<int32_t>& c) {
       // Only the name is given here, so the two lists hold whatever the fixture gives them by
       // default.
       Mk m{"B"};
       claim(m.functions, m.functionCount, c[0]);
       claim(m.pins, m.pinCount, c[1]);
       return mkFile({Mk{"first", {}, {}}, m, Mk{"last", {}, {}}});
     }},
    {"MS", 2,
     [](const std::vector<int32_t>& c) {
       // The type is one without a parameter block and the flag is 0, so nothing but the two lists
       // follows the head of the record.
       Ms m{"B", "MS_VD", 0, {"f1", "f2"}, {{"GND", "x", 0}, {"IN", "y", 5}}};
       claim(m.functions, m.functionCount, c[0]);
       claim(m.pins, m.pinCount, c[1]);
       return msFile({plainMs("first"), m, plainMs("last")});
     }},
};

}  // namespace

// Covers two kinds of false count: zero or less, which must load as an empty list, and one larger
// than the file, which must end in an error. The first load also supplies the reference for the
// record kept in the second part.
TEST(RoundTrip, ListCountsAreTrustedOnlyAsFarAsTheFileGoes) {
  for (const ListedKind& k : kListedKinds) {
    SCOPED_TRACE(k.kind);
    const KindHandler& h = kindNamed(k.kind);
    // Counts of 0 or less read nothing, the lists between them and the records after are read as ever,
    // and the file is saved with the real sizes.
    std::vector<int32_t> negative(k.lists, kRealSize);
    // The first and the last list get a negative count and those between keep their real size: for
    // Arduino that is -3, real, INT32_MIN, so the two pins in the middle must still be read.
    negative.front() = -3;
    negative.back() = INT32_MIN;
    std::vector<int32_t> sized = negative;
    // Derives the expected file from the same counts: -3, real, INT32_MIN becomes 0, real, 0, and
    // kRealSize is left alone so that the middle list stays full.
    for (int32_t& c : sized)
      if (c != kRealSize) c = 0;
    const LoadResult neg = loadDatabase(k.file(negative), h);
    ASSERT_FALSE(neg.error);
    // All three records must be there, the last one included, which fails as soon as a negative
    // count shifts the reading position.
    ASSERT_EQ(neg.db.elements.size(), 3u);
    EXPECT_EQ(saveDatabase(neg.db.versionTag, neg.db.signature, *neg.db.databaseCode, neg.db.elements, h),
              k.file(sized));
    // A count beyond the bytes, whatever the other lists hold, ends the load at the end of the file with
    // the archive's message, keeping the record before; nothing is reserved from it.
    for (size_t list = 0; list < k.lists; ++list)
      for (const int32_t others : {kRealSize, 0}) {
        SCOPED_TRACE(list);
        // One list at a time claims too much while the others are either full or empty, so the
        // false count is met both with and without further items around it.
        std::vector<int32_t> huge(k.lists, others);
        // The largest 32-bit count; a reader that reserved memory from it before reading would ask
        // for room for about two thousand million items.
        huge[list] = INT32_MAX;
        const LoadResult r = loadDatabase(k.file(huge), h);
        ASSERT_TRUE(r.error);
        EXPECT_EQ(r.error->message("f"), "Attempted to access f past its end.");
        // The unfinished second record is dropped and not kept half filled, and the third is not
        // reached, so one element is left.
        ASSERT_EQ(r.db.elements.size(), 1u);
        EXPECT_EQ(r.db.elements[0], neg.db.elements[0]);
      }
  }
}

namespace {

// One old file and the file expected after converting it. A null `kind` makes it a colour-code
// file given as bytes; otherwise both files are built from the record lists, with the signature
// unchanged between them.
struct Conversion {
  std::string what;
  const char* kind = nullptr;  // nullptr: a colour-code file
  const char* oldTag;
  const char* newTag;
  // A kind's records before and after, and whether the old header holds the code (5; else 0 is saved).
  std::vector<Record> oldRecords = {}, newRecords = {};
  // False for a kind whose previous header had no database code at all. The old file is then built
  // without the field, and the new one must carry 0.
  bool oldHasCode = true;
  // The versions the conversion message names, and the whole message where it is checked exactly.
  const char* oldVersion = "";
  const char* newVersion = "";
  // Left null where the two version fragments are check enough; when set, the whole text has to
  // match, line breaks included.
  const char* message = nullptr;
  // A colour-code file's bytes.
  std::string oldBytes = {}, newBytes = {};

  std::string oldFile() const {
    return kind ? danFile(oldTag, sig(kindNamed(kind)), oldRecords,
                          oldHasCode ? std::optional<int32_t>(5) : std::nullopt)
                : oldBytes;
  }
  // Differs from oldFile() in the tag, the records and the code: a 5 is carried over, and a code
  // the old header lacked becomes 0, as the current layout has a place for it.
  std::string newFile() const {
    return kind ? danFile(newTag, sig(kindNamed(kind)), newRecords, oldHasCode ? 5 : 0) : newBytes;
  }
};

std::vector<Conversion> conversions() {
  // Both versions start from the same fields. Index 3 is the scheme: the old record lacks the
  // value entirely, while the converted one has an empty text there, so every later field moves up
  // by one.
  Record noScheme = stabFields("D814A");
  noScheme.erase(noScheme.begin() + 3);
  Record emptyScheme = stabFields("D814A");
  emptyScheme[3].clear();
  const Record ob = record({"KD521", "OB", "R", "DO-35"}, 16);
  Record obNew = ob;
  // The analog goes in at index 4, behind the four head fields and ahead of the parameter block,
  // so the sixteen parameters after it must move and stay intact.
  obNew.insert(obNew.begin() + 4, "");
  const Record bt = record({"KT315", "BT", "R", "TO-92", "MM", "BC547"}, 36);
  const Record var = record({"KV109"}, 13);
  const Record di = record({"AOD101", "DI", "R", "DIP", "A"}, 10);
  Record diNew = di;
  // The diagram picture becomes the sixth value, after the analog "A" at index 4 and before the
  // parameters.
  diNew.insert(diNew.begin() + 5, "");
  // This family had its block in the previous layout already, so the record must come through
  // conversion unchanged, next to one that gains eight values.
  const Record fd = record({"FD256", "F_D", "R", "A", "B", "850"}, 6);
  const Record ft = {"L14G", "F_T", "E", "A"};
  // Eight empty texts are added to the four old values, giving the twelve that a phototransistor
  // has in the current layout.
  const Record ftNew = {"L14G", "F_T", "E", "A", "", "", "", "", "", "", "", ""};
  const Record ksc =
      cat({msHead("TDA4565", "MS_KSC"), {"#1", "#1", "#0", "f1", "#1", "#7"}, record({}, 8, "k"), msDelayBlock()});
  const Record dip = record({"DS", "E", "DIP-8", "", "DIP", ""}, 11);
  const Record rockerOld = record({"KCD1", "R", "", "A", "KLAV", ""}, 10);
  // One empty text at the end turns ten parameters into eleven. The DIP switch beside it has
  // eleven in both layouts, so the conversion depends on the family.
  const Record rockerNew = cat({rockerOld, {""}});
  const Record pin = {"KT315", "R", "", "TO-92", "T", "K"};
  // The same pieces as mk() without the seven added values and the watchdog picture. The lists are
  // passed in unchanged, since they have to survive the insertion of fields ahead of them.
  const auto mkOld = [](const char* type, const Record& lists) {
    return cat({{type}, record({}, 10, "t"), {"#1"}, record({}, 3, "c"), lists});
  };
  // Four empty texts and three cleared flags. The eighth new field, the watchdog picture, is not
  // among them, because it belongs further on and is given to mk() as an empty string.
  const Record mkAdded = {"", "", "", "", "#0", "#0", "#0"};
  const Record smd = record({"Z1", "BZX84", "Nat", "", "", "zener"}, 3);
  const CodeEntry band{"KS", u("Синий"), u("Черный"), "", "r1", "", "r3", 1, "G1"};
  CodeEntry ungrouped = band;
  // The previous layout has no group, so the "G1" of the original entry does not reach the old
  // file and the converted entry must end with an empty one.
  ungrouped.group = "";
  // The whole message is given for FOTOALEM, MS and MK. The first of them ends with a \r after the
  // final full stop and the other two do not, a difference the exact comparison holds on to.
  return {
      {.what = "zener diodes gain the scheme",
       .kind = "STAB",
       .oldTag = "TSR27",
       .newTag = "TSR28",
       .oldRecords = {noScheme, noScheme},
       .newRecords = {emptyScheme, emptyScheme},
       .oldVersion = "2.7",
       .newVersion = "2.8"},
      {.what = "diodes gain the analog",
       .kind = "DIOD",
       .oldTag = "TSR26",
       .newTag = "TSR27",
       .oldRecords = {ob},
       .newRecords = {obNew},
       .oldVersion = "2.6",
       .newVersion = "2.7"},
      {.what = "transistors change only the tag",
       .kind = "TRANZ",
       .oldTag = "TSR46",
       .newTag = "TSR47",
       .oldRecords = {bt},
       .newRecords = {bt},
       .oldVersion = "4.6",
       .newVersion = "4.7"},
      {.what = "old varicap files have no database code: 0 is saved",
       .kind = "VAR",
       .oldTag = "TSR31",
       .newTag = "TSR32",
       .oldRecords = {var, var},
       .newRecords = {var, var},
       .oldHasCode = false,
       .oldVersion = "3.1",
       .newVersion = "3.2"},
      {.what = "packages gain the analog",
       .kind = "KORPUS",
       .oldTag = "TSR38",
       .newTag = "TSR39",
       .oldRecords = {{"SOT-23", "E"}, {"DIP8", "R"}},
       .newRecords = {{"SOT-23", "E", ""}, {"DIP8", "R", ""}},
       .oldVersion = "3.8",
       .newVersion = "3.9"},
      {.what = "fuse holders gain the analog and the extra information",
       .kind = "DERGPRED",
       .oldTag = "TSR41",
       .newTag = "TSR42",
       .oldRecords = {{"FH1", "R", "5x20", "250", "6.3", "MP", "#1", "BAK", "NT"}},
       .newRecords = {{"FH1", "", "R", "5x20", "250", "6.3", "MP", "#1", "BAK", "NT", ""}},
       .oldVersion = "4.1",
       .newVersion = "4.2"},
      {.what = "optocouplers gain the diagram picture",
       .kind = "OPTP",
       .oldTag = "TSR46",
       .newTag = "TSR47",
       .oldRecords = {di},
       .newRecords = {diNew},
       .oldVersion = "4.6",
       .newVersion = "4.7"},
      {.what = "phototransistors gain their block",
       .kind = "FOTOALEM",
       .oldTag = "TSR10",
       .newTag = "TSR11",
       .oldRecords = {fd, ft},
       .newRecords = {fd, ftNew},
       .oldVersion = "1.0",
       .newVersion = "1.1",
       .message =
           "Этот файл от старой версии 1.0.\rБудет произведена автоматическая конвертация\rв новую версию 1.1.\r"},
      {.what = "microcircuits change only the tag",
       .kind = "MS",
       .oldTag = "TSR21",
       .newTag = "TSR22",
       .oldRecords = {ksc},
       .newRecords = {ksc},
       .oldVersion = "2.1",
       .newVersion = "2.2",
       .message = "Этот файл от старой версии 2.1.\rБудет произведена автоматическая конвертация\rв новую версию 2.2."},
      {.what = "pin designations change only the tag",
       .kind = "PIN",
       .oldTag = "TSR12",
       .newTag = "TSR13",
       .oldRecords = {pin},
       .newRecords = {pin},
       .oldVersion = "1.2",
       .newVersion = "1.3"},
      {.what = "rocker switches gain the backlight colour",
       .kind = "PEREKL",
       .oldTag = "TSR10",
       .newTag = "TSR11",
       .oldRecords = {dip, rockerOld},
       .newRecords = {dip, rockerNew},
       .oldVersion = "1.0",
       .newVersion = "1.1"},
      {.what = "microcontrollers gain their parameters, empty and clear",
       .kind = "MK",
       .oldTag = "TSR12",
       .newTag = "TSR13",
       .oldRecords = {mkOld("ATmega8", kMkLists), mkOld("PIC16", kMkNoLists)},
       .newRecords = {mk("ATmega8", mkAdded, "", kMkLists), mk("PIC16", mkAdded, "", kMkNoLists)},
       .oldVersion = "1.2",
       .newVersion = "1.3",
       .message = "Этот файл от старой версии 1.2.\rБудет произведена автоматическая конвертация\rв новую версию 1.3."},
      {.what = "SMD codes change only the tag",
       .kind = "SMD_CODES",
       .oldTag = "TSR14",
       .newTag = "TSR15",
       .oldRecords = {smd},
       .newRecords = {smd},
       .oldVersion = "1.4",
       .newVersion = "1.5"},
      {.what = "connectors change only the tag",
       .kind = "CN",
       .oldTag = "TSR00",
       .newTag = "TSR10",
       .oldRecords = {{"DB-9", "E", "db9"}},
       .newRecords = {{"DB-9", "E", "db9"}},
       .oldVersion = "0.0",
       .newVersion = "1.0"},
      {.what = "colour codes gain an empty group",
       .oldTag = "TSR22",
       .newTag = "TSR23",
       .oldBytes = codFile("TSR22", "SPECIFIC_CODE_STAB", {band, band}, true),
       .newBytes = codFile("TSR23", "SPECIFIC_CODE_STAB", {ungrouped, ungrouped})},
  };
}

}  // namespace

// Each entry goes through the editor's loader, whose header, records and saved bytes are checked,
// and then through the tool, which must arrive at the same new file.
TEST(RoundTrip, PreviousLayoutsAreConvertedOnLoadingAndSavedInTheCurrentOne) {
  for (const Conversion& c : conversions()) {
    SCOPED_TRACE(c.what);
    if (c.kind) {
      const KindHandler& kind = kindNamed(c.kind);
      const LoadResult r = loadDatabase(c.oldFile(), kind);
      // This ASSERT stands in the test body itself, so a failure here ends the test and the
      // remaining conversions are not tried.
      ASSERT_FALSE(r.error);
      // After loading, the header already shows the new tag, and the old one survives only in
      // `convertedFrom`. A save therefore needs no knowledge that a conversion took place.
      EXPECT_EQ(r.db.convertedFrom, c.oldTag);
      EXPECT_EQ(r.db.versionTag, c.newTag);
      // A missing code stays empty in memory and is not turned into 0 by the loader; the 0 comes
      // in on saving, through value_or below.
      EXPECT_EQ(r.db.databaseCode, c.oldHasCode ? std::optional<int32_t>(5) : std::nullopt);
      ASSERT_EQ(r.db.elements.size(), c.newRecords.size());
      for (size_t i = 0; i < c.newRecords.size(); ++i) expectHolds(r.db.elements[i], c.newRecords[i]);
      EXPECT_EQ(saveDatabase(r.db.versionTag, r.db.signature, r.db.databaseCode.value_or(0), r.db.elements, kind),
                c.newFile());
      const std::string message = kind.conversionMessage();
      // The full stop and line break are part of the search, so the version is matched to its end:
      // looking for 1.0 would not be satisfied by 1.01.
      EXPECT_NE(message.find(std::string("старой версии ") + c.oldVersion + ".\r"), std::string::npos) << message;
      // Searched for without a line break, since some messages end right after this full stop.
      EXPECT_NE(message.find(std::string("новую версию ") + c.newVersion + "."), std::string::npos) << message;
      if (c.message) {
        EXPECT_EQ(message, c.message);
      }
    } else {
      const PlainFile l = loadPlainFile(codeEntries(), c.oldFile());
      ASSERT_FALSE(l.error);
      EXPECT_EQ(l.header.convertedFrom, c.oldTag);
      EXPECT_EQ(l.header.versionTag, c.newTag);
      EXPECT_EQ(savePlainFile(codeEntries(), l.header.versionTag, l.header.name, l.records), c.newFile());
    }

    // The command-line tool converts alike, says so, and its dump of the old file imports as the new one.
    const FileFormat format = c.kind ? FileFormat::Dan : FileFormat::Cod;
    // The third argument is the name the note uses for the file, which is why the expected text
    // below begins with "note: old".
    const auto loaded = loadFile(c.oldFile(), format, "old");
    EXPECT_EQ(loaded->note(), std::string("note: old converted from ") + c.oldTag + " to " + c.newTag);
    EXPECT_EQ(loaded->saved(), c.newFile());
    const json::Value dump = loaded->dump();
    ASSERT_TRUE(dump.find("convertedFrom"));
    // Unlike a file in the current layout, a converted one records its old tag in the dump, beside
    // a `versionTag` that already gives the new one.
    EXPECT_EQ(dump.find("convertedFrom")->str(), c.oldTag);
    EXPECT_EQ(dump.find("versionTag")->str(), c.newTag);
    // The `convertedFrom` member must not make the import convert again: the dump holds records in
    // the current layout and gives the new file directly.
    EXPECT_EQ(importFile(json::write(dump), format), c.newFile());
  }
}

namespace {

// Records as a seeded generator makes them: texts of any Windows-1251 bytes, empty ones often, quotes,
// backslashes, control bytes and 0x98 among the rest, now and then one longer than a dump's buffer;
// integers anywhere in 32 bits, the edges often; lists of 0 to 3 items. A field a choice tests takes one
// of the codes it is tested for or any text, the family field `family` when one is given.
class RandomSource final : public Source {
 public:
  RandomSource(const Layout& layout, std::mt19937& rng, const char* familyField, const std::string& family)
      : rng_(rng), familyField_(familyField), family_(family) {
    // The codes are gathered up front from the whole layout, because text() is asked about one
    // field at a time and does not see the choice that will later test it.
    collectCodes(layout);
  }
  std::string_view text(const Node& n) override {
    // A forced family applies to the family field alone, so the other tested fields of the record
    // still vary.
    if (n.key && familyField_ && !family_.empty() && std::string_view(n.name) == familyField_) return family_;
    // Three times in four a tested field takes one of its known codes. Otherwise it falls through
    // to random text, so values that select no block occur as well.
    if (n.key && rng_() % 4)
      for (const auto& [field, codes] : codes_)
        if (field == n.name) return codes[rng_() % codes.size()];
    static constexpr char kSpecial[] = {'"', '\\', '\0', '\x01', '\x1f', '\n', '\r', '\t', '\b', '\f', '\x7f', '\x98', '/'};
    const unsigned size = rng_() % 16;
    // From 16 equally likely values, 0 to 4 give an empty text, 5 to 14 give 1 to 10 bytes, and 15
    // gives 4000 to 5999 bytes.
    buf_.assign(size < 5 ? 0 : size < 15 ? size - 4 : 4000 + rng_() % 2000, ' ');
    // Half of the bytes come from the special ones above and the rest may be any of the 256
    // values, so escapes turn up even in short texts.
    for (char& c : buf_) c = rng_() % 2 ? kSpecial[rng_() % std::size(kSpecial)] : static_cast<char>(rng_());
    // The returned view points into `buf_`, so it holds until the next call of text(); the walk
    // has to pass each value on before asking for another.
    return buf_;
  }
  int32_t integer(const Node&) override {
    static constexpr int32_t kEdges[] = {0, 1, -1, INT32_MIN, INT32_MAX};
    // Half of the integers are one of the five edge values and the other half take any 32-bit
    // pattern, negative ones included.
    return rng_() % 2 ? kEdges[rng_() % std::size(kEdges)] : static_cast<int32_t>(rng_());
  }
  int32_t count(const Node& n) override {
    const auto c = static_cast<int32_t>(rng_() % 4);
    // A count that stands apart from its list is remembered under the list's name, so that
    // listSize() later yields as many items as the record has already promised.
    pending_.push(n.name, c);
    return c;
  }
  int32_t listSize(const Node& n) override {
    // A fixed array takes its length from the layout; a random one would put the record out of
    // step with its reader.
    if (n.kind == Node::Kind::Array) return n.size;
    // With a count written earlier, the size must be that same number and is taken from the
    // pending ones. A list whose count stands right before it gets a fresh size of 0 to 3.
    return n.countApart ? pending_.take(n.name) : static_cast<int32_t>(rng_() % 4);
  }
  // Items need no bookkeeping, because a random value does not depend on which item it belongs to.
  void enterItem(const Node&, int32_t) override {}
  void leaveItem() override {}

 private:
  void collectCodes(const Layout& layout) {
    for (const Node& n : layout) {
      if (n.kind == Node::Kind::Choose && n.test == Node::Test::Code) {
        // The reference points into the vector and is used only before the recursive calls below,
        // which may append to `codes_` and move its entries.
        std::vector<std::string>& codes = codes_.emplace_back(n.name, std::vector<std::string>{}).second;
        for (const auto& c : n.cases) codes.insert(codes.end(), c.codes.begin(), c.codes.end());
        // A field without codes is taken out again, as text() picks with a modulo of the list's
        // size and that must not be zero.
        if (codes.empty()) codes_.pop_back();
      }
      // Choices can be nested, in the block of a case as well as in the items of a list, so both
      // are searched too.
      for (const auto& c : n.cases) collectCodes(c.block);
      collectCodes(n.item);
    }
  }
  // Held by reference: the tests make a new source for each record, and a copy of the generator
  // would give all of them the same values.
  std::mt19937& rng_;
  const char* familyField_;
  const std::string& family_;
  // A field tested by more than one choice has several entries here; text() returns from the first
  // one with a matching name.
  std::vector<std::pair<std::string, std::vector<std::string>>> codes_;
  std::string buf_;
  PendingCounts pending_;
};

// `dump` with its list made of `records` instead: the document json::write gives for the same values.
std::string withRecords(const std::string& dump, json::Array records) {
  json::Value doc = json::parse(dump);
  // Relies on the record list being the last member of the document. The header is kept from the
  // dump itself, so this comparison covers the records and the way the whole is written, not the
  // header's values.
  std::get<json::Object>(doc.v).back().second = std::move(records);
  return json::write(doc);
}

// Where two texts part, with a little of each from there; empty when they are one.
std::string parting(const std::string& a, const std::string& b) {
  if (a == b) return {};
  // The form of std::mismatch that takes both ends also works for texts of unequal length. If one
  // text is the beginning of the other, the position is the shorter length, where substr still
  // validly gives an empty string.
  const size_t at = static_cast<size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
  return "at " + std::to_string(at) + ": " + a.substr(at, 80) + " | " + b.substr(at, 80);
}

std::string dumpOf(const std::string& bytes, FileFormat format) {
  std::string dump;
  loadFile(bytes, format, "f")->writeDump([&](std::string_view part) { dump += part; });
  return dump;
}

}  // namespace

// A dump writes records straight from the file's bytes (a kind's as the walk goes, a colour code's or price
// item's member by member): byte for byte the value trees the walker makes of them as the editors load
// them. Random files of every kind, of each of its families and of none, and of each plain type, in the
// current layout and the previous one.
TEST(RoundTrip, TheFastDumpWritesWhatTheWalkersTreesWrite) {
  // A fixed seed gives the same sequence in each run, so a failure can be repeated. The generator
  // is shared by all the kinds, so a new kind or another draw changes the data made after it.
  std::mt19937 rng(1251);
  for (const KindHandler& kind : elementKinds()) {
    const KindSpec& d = kind.declaration();
    // The empty family comes first and forces nothing, leaving the field to the codes and random
    // texts. For two named families the files would thus hold three groups of records.
    std::vector<std::string> families = {""};
    for (const SubgroupSpec& s : d.subgroups)
      if (d.familyField && s.family) families.emplace_back(s.family);
    for (const bool previous : {false, true}) {
      // An empty previous tag means there is no previous layout to write, so the kind is tried in
      // its current one only.
      if (previous && !*kind.kind().previousTag) continue;
      SCOPED_TRACE(std::string(kind.kind().name) + (previous ? ", previous layout" : ""));
      // A kind can have a previous tag but no separate layout, as where a conversion changes
      // nothing but the tag; the records are then made by the current layout.
      const Layout& layout = previous && !kind.records().previous().empty() ? kind.records().previous() : d.layout;
      constexpr int kPerFamily = 20;
      ArchiveWriter w;
      w.writeString(previous ? kind.kind().previousTag : kind.kind().currentTag);
      w.writeString(kind.kind().signature);
      // The count has to agree with the loops below: twenty records for each entry of `families`,
      // so 60 for three entries.
      w.writeInt(static_cast<int32_t>(families.size()) * kPerFamily);
      // Some previous headers end at the record count. Writing the code there anyway would shift
      // all the records by the size of an integer.
      if (!previous || kind.previousHasDatabaseCode()) w.writeInt(7);
      for (const std::string& family : families)
        for (int i = 0; i < kPerFamily; ++i) {
          // The same walk that reads and writes real records drives the generator, so the bytes
          // have a valid structure by construction and just the values are random.
          RandomSource src(layout, rng, d.familyField, family);
          ArchiveSink sink(w);
          walk(layout, src, sink);
        }
      const LoadResult loaded = loadDatabase(w.bytes(), kind);
      ASSERT_FALSE(loaded.error);
      json::Array trees;
      // The expected side takes the slow way: the file is loaded into elements as an editor would
      // do it, and each element becomes a value tree.
      for (const Element& e : loaded.db.elements) trees.push_back(kind.toJson(e));
      const std::string dump = dumpOf(w.bytes(), FileFormat::Dan);
      // Comparing the point of difference with an empty string keeps a failure readable; the two
      // dumps themselves can be very long.
      EXPECT_EQ(parting(dump, withRecords(dump, std::move(trees))), "");
    }
  }
  // The same comparison for the two plain formats, which have no families and whose header is
  // written by a helper of its own.
  for (const FileType* type : {&colourCodeType(), &priceListType()}) {
    const PlainRecords& r = *type->records;
    for (const bool previous : {false, true}) {
      if (previous && !*r.previousTag) continue;
      SCOPED_TRACE(std::string(type->name) + (previous ? ", previous layout" : ""));
      const Layout& layout = previous && !r.codec.previous().empty() ? r.codec.previous() : r.codec.layout();
      constexpr int kRecords = 200;
      ArchiveWriter w;
      writePlainHeader(w, previous ? r.previousTag : r.currentTag, "name", kRecords);
      for (int i = 0; i < kRecords; ++i) {
        // No family field is named, so tested fields choose among their codes or take random text.
        RandomSource src(layout, rng, nullptr, {});
        ArchiveSink sink(w);
        walk(layout, src, sink);
      }
      const PlainFile loaded = loadPlainFile(r, w.bytes());
      ASSERT_FALSE(loaded.error);
      json::Array trees;
      for (const Element& e : loaded.records) trees.push_back(r.codec.toJson(e));
      const std::string dump = dumpOf(w.bytes(), type->id);
      EXPECT_EQ(parting(dump, withRecords(dump, std::move(trees))), "");
    }
  }
}

// Files name their kind by signature, and the editors and the tool find it by that and by its row.
TEST(KindTable, FifteenKindsEachInTheRowOfItsIndexWithItsOwnSignature) {
  const auto kinds = elementKinds();
  // The exact number is asserted, so adding a kind means changing it here and looking at the
  // checks below.
  ASSERT_EQ(kinds.size(), 15u);
  EXPECT_EQ(kindCount(), 15);
  std::set<std::string> signatures;
  for (int i = 0; i < kindCount(); ++i) {
    const KindHandler& k = kinds[i];
    SCOPED_TRACE(k.kind().signature);
    EXPECT_EQ(k.kind().index, i);
    // Compares addresses, not contents: both lookups must return the very entry of the table, so
    // that handlers can be told apart by pointer.
    EXPECT_EQ(kindAt(i), &k);
    EXPECT_EQ(kindBySignature(k.kind().signature), &k);
    EXPECT_EQ(k.kind().signature, "SPECIFIC_DAN_" + k.kind().name);
    // A set drops duplicates, so its size equals the number of kinds only if no two of them share
    // a signature.
    signatures.insert(k.kind().signature);
  }
  EXPECT_EQ(signatures.size(), kinds.size());
  // The positions just outside the table on either side give null and are not clamped to the
  // nearest kind.
  EXPECT_EQ(kindAt(-1), nullptr);
  EXPECT_EQ(kindAt(kindCount()), nullptr);
  EXPECT_EQ(kindBySignature("SPECIFIC_DAN_stab"), nullptr);  // byte for byte
  // The explicit length of 18 takes in the zero byte after the 17 characters, which a plain string
  // literal would lose. The lookup must compare the full length and not stop at that byte.
  EXPECT_EQ(kindBySignature(std::string_view("SPECIFIC_DAN_STAB\0", 18)), nullptr);
}
