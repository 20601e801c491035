#pragma once
// A file type as one declaration: its name and how its files are told apart, what people call it, its
// header's members and its records, the code tables its values are shown through and what `check` holds
// them to. One file per type (dan, cod, pl, infover), one ordered table of them; nothing outside
// core/formats names a particular type.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/engine/records.h"
#include "core/ui/code_table.h"

namespace quillon {

enum class FileFormat { Dan, Cod, Pl, InfoVer };

// What a file holds, told from its first bytes whatever its name.
struct FileIdentity {
  FileFormat format;
  std::string signature;  // of a database or a colour-code file (Windows-1251)
};

// A value as its editor labels it, and the code table its combo shows it through.
struct FieldLabel {
  std::string_view path;
  const char* caption;  // UTF-8
  const CodeTable& (*table)() = nullptr;
};

// Records after a header of three members: the version tag, one more text (`nameMember`), their count.
struct PlainRecords {
  const char* nameMember;   // "familySignature"
  const char* nameWord;     // its line in the summary: "family"
  const char* listKey;      // the dump's list: "entries"
  const char* itemWord;     // "entry"
  const char* typeField;    // the record's type name, by which diff matches records
  const char* previousTag;  // the tag of the previous layout ("": none), read as `currentTag`
  const char* currentTag;
  RecordCodec codec;
  // The values an integer field may hold in a file whose header text is `name` (the colour-code
  // family chooses the radio buttons); nothing: any value.
  std::optional<std::pair<int32_t, int32_t>> (*range)(std::string_view name, std::string_view field) = nullptr;
  // Whether the header text names something the program knows; null: any text goes.
  bool (*knownName)(std::string_view name) = nullptr;
};

struct FileType {
  FileFormat id;
  const char* name;   // "cod": the dump's "format" and the command line's
  const char* title;  // "База кодировок": the file dialogs' type column
  const char* noun;   // "база кодировок": the type in a sentence
  const char* filterName = nullptr;  // "Кодировка": the type's line in the file dialogs
  const char* notOne = nullptr;      // "базой кодировок": the file "не является ... или поврежден"
  std::vector<std::string_view> extensions = {};  // ".cod", lower case
  std::string_view wholeName = {};           // "infover.dan": a whole name that decides before the extension
  std::vector<FieldLabel> header = {};       // the header's members as the editor's boxes label them
  std::vector<FieldLabel> fields = {};       // a plain record's fields as its dialog labels them
  std::optional<PlainRecords> records = {};  // none for databases and the version file
  bool recordsBySignature = false;           // element records, of the kind the header's signature names
  // The file from its first bytes (`whole`: all of them) and its name; nothing when they are not one.
  std::optional<FileIdentity> (*recognise)(std::string_view start, bool whole, const std::string& path) = nullptr;
  // What a file with `signature` is, in a question ("база данных «Транзисторы»"); null: the noun.
  std::string (*describe)(std::string_view signature) = nullptr;

  // The label of a record field or a header member; an empty caption for one it lacks.
  FieldLabel field(std::string_view path) const;
  FieldLabel headerMember(std::string_view member) const;
  std::string described(std::string_view signature) const { return describe ? describe(signature) : noun; }
};

// In the order files are told apart by their contents. Each type is declared in its own file, and named
// there: databaseFileType(), colourCodeType(), priceListType(), versionFileType().
const std::vector<std::reference_wrapper<const FileType>>& fileTypes();
const FileType& fileType(FileFormat id);
const FileType* fileTypeNamed(std::string_view name);
// By the name alone: the whole name first ("InfoVer.dan", any case), then the extension.
const FileType* fileTypeOfPath(const std::string& path);

}  // namespace quillon
