/*
 * Turns a cell's number into the text its format code asks for. shownNumber picks the code's
 * section for the sign, cuts it into literals and format signs, and then takes one of three ways:
 * a date or time built from the serial day, a General number, or fixed decimals with a prefix and
 * a suffix. builtinFormat supplies the code where a book gives just a number. Nothing is kept
 * between calls.
 */
#include "core/sheets/xlsx_number.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace quillon::sheet {
namespace {

// The days of a date from 1970-01-01 and back (the civil calendar).
void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  // Counts from 1 March of year 0, so that a leap day falls at the end of a year and months follow
  // one formula; 146097 days make an era of 400 years. For z = 0 this gives 719468, era 4, year of
  // era 369 and day 306 of a year begun in March, which is 1 January.
  z += 719468;
  // Division truncates towards zero, so a negative z is moved down first to get the era below it.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the year begun the previous March: 1969 becomes 1970 for day 0.
  y += m <= 2;
}

// What General shows: at most 15 significant digits, an exponent past them.
std::string generalNumber(double v) {
  // Catches negative zero as well, which the format below would print with a sign.
  if (v == 0) return "0";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15G", v);
  std::string s = buf;
  // "1E+019" on some C libraries: two digits at least, as spreadsheets write it.
  if (const size_t e = s.find('E'); e != std::string::npos && e + 2 < s.size()) {
    // Stands past the E and its sign; "1E+019" loses one zero and becomes "1E+19", while "1E+05"
    // already has its two digits and stays.
    size_t digits = e + 2;
    while (digits + 2 < s.size() && s[digits] == '0') s.erase(digits, 1);
  }
  return s;
}

}  // namespace

std::string shownNumber(double v, std::string_view code, bool date1904) {
  // An infinity or a NaN cannot be turned into a day or cut into digits, so it goes no further.
  if (!std::isfinite(v)) return generalNumber(v);
  // The section for the value: the second, where there is one, takes negative numbers without the sign.
  std::vector<std::string_view> sections;
  for (size_t at = 0;;) {
    const size_t semi = code.find(';', at);
    sections.push_back(code.substr(at, semi == std::string_view::npos ? std::string_view::npos : semi - at));
    if (semi == std::string_view::npos) break;
    at = semi + 1;
  }
  std::string_view section = sections[0];
  bool negative = v < 0;
  // The second section carries its own mark for negatives: -1234 in "#,##0 ;(#,##0)" becomes 1234
  // in "(#,##0)" and shows as "(1234)". An empty second section is passed over, and the first then
  // shows the minus.
  if (negative && sections.size() > 1 && !sections[1].empty()) {
    section = sections[1];
    v = -v;
    negative = false;
  }
  // Tokens: literals (quoted, escaped, or plain punctuation) and the format's letters.
  struct Token {
    bool literal;
    std::string text;
  };
  std::vector<Token> tokens;
  bool isDate = false, hasDigits = false, percent = false, exponent = false, general = false;
  for (size_t i = 0; i < section.size();) {
    const char c = section[i];
    if (c == '"') {
      const size_t close = section.find('"', i + 1);
      tokens.push_back({true, std::string(section.substr(i + 1, close == std::string_view::npos ? std::string_view::npos : close - i - 1))});
      i = close == std::string_view::npos ? section.size() : close + 1;
    } else if (c == '\\' && i + 1 < section.size()) {
      tokens.push_back({true, std::string(1, section[i + 1])});
      i += 2;
    } else if (c == '[') {
      const size_t close = section.find(']', i);
      i = close == std::string_view::npos ? section.size() : close + 1;  // a colour, a locale, a condition
    } else if (c == '_' || c == '*') {
      if (c == '_') tokens.push_back({true, " "});
      i += 2;
    } else if (std::strchr("yYmMdDhHsS", c)) {
      // A run of one letter in either case is one token, lowercased, and its length later chooses
      // the form: "M" gives 3, "MM" gives 03, "MMM" gives Mar.
      size_t j = i;
      while (j < section.size() && std::tolower(static_cast<unsigned char>(section[j])) == std::tolower(static_cast<unsigned char>(c))) ++j;
      std::string t(section.substr(i, j - i));
      for (auto& ch : t) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      tokens.push_back({false, t});
      isDate = true;
      i = j;
    } else if (section.size() - i >= 5 && (section.substr(i, 5) == "AM/PM" || section.substr(i, 5) == "am/pm")) {
      tokens.push_back({false, "ampm"});
      i += 5;
    } else if (section.substr(i, 7) == "General" || section.substr(i, 7) == "general") {
      general = true;
      tokens.push_back({false, "General"});
      i += 7;
    } else {
      if (c == '0' || c == '#' || c == '?') hasDigits = true;
      if (c == '%') percent = true;
      if (c == 'E' || c == 'e') exponent = true;
      // A plus or a minus counts as literal, so the hyphens of "d-mmm-yy" are copied; digit
      // places, the point, the comma, the percent and E remain signs for the branches below.
      tokens.push_back({std::strchr("0#?.,%Ee+-", c) == nullptr || c == '-' || c == '+', std::string(1, c)});
      ++i;
    }
  }
  if (isDate) {
    // Serials of the 1904 system start 1462 days later; adding that lets one calendar formula
    // serve both.
    const double serial = v + (date1904 ? 1462 : 0);
    int64_t whole = static_cast<int64_t>(std::floor(serial));
    int64_t seconds = std::llround((serial - static_cast<double>(whole)) * 86400);
    // Rounding can reach a full day: a fraction of 0.999999 is 86399.9 seconds, rounded to 86400,
    // and must show as 0:00 of the next day, not as hour 24.
    if (seconds >= 86400) {
      ++whole;
      seconds -= 86400;
    }
    int64_t y;
    unsigned m, d;
    civilFromDays(whole - 25569, y, m, d);  // 1970-01-01 is day 25569 of the 1900 system
    const int64_t h = seconds / 3600, mi = seconds / 60 % 60, s = seconds % 60;
    const bool ampm = std::any_of(tokens.begin(), tokens.end(), [](const Token& t) { return !t.literal && t.text == "ampm"; });
    std::string out;
    auto two = [](int64_t n) {
      char b[24];
      std::snprintf(b, sizeof b, "%02lld", static_cast<long long>(n));
      return std::string(b);
    };
    for (size_t k = 0; k < tokens.size(); ++k) {
      const Token& t = tokens[k];
      if (t.literal) {
        out += t.text;
        continue;
      }
      if (t.text == "ampm") {
        out += h < 12 ? "AM" : "PM";
        continue;
      }
      if (!std::strchr("ymdhs", t.text[0])) {  // a point or a comma between the parts
        out += t.text;
        continue;
      }
      const char f = t.text[0];
      const size_t n = t.text.size();
      if (f == 'y') {
        // The second remainder keeps the two digits from going negative for a year before 0.
        out += n <= 2 ? two(((y % 100) + 100) % 100) : std::to_string(y);
      } else if (f == 'm') {
        // Minutes after hours or before seconds; else the month.
        bool minutes = false;
        // Literals are skipped in the search, so the colon of "h:mm" does not hide the h; the
        // nearest sign that is not a literal decides.
        for (size_t b = k; b-- > 0;)
          if (!tokens[b].literal) {
            minutes = tokens[b].text[0] == 'h';
            break;
          }
        for (size_t a = k + 1; a < tokens.size() && !minutes; ++a)
          if (!tokens[a].literal) {
            minutes = tokens[a].text[0] == 's';
            break;
          }
        static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        if (minutes)
          out += n >= 2 ? two(mi) : std::to_string(mi);
        else if (n >= 3)
          out += kMonths[m - 1];
        else
          out += n == 2 ? two(m) : std::to_string(m);
      } else if (f == 'd') {
        out += n == 2 ? two(d) : std::to_string(d);
      } else if (f == 'h') {
        // On a 12-hour clock hour 0 shows as 12 and hour 13 as 1.
        const int64_t hh = ampm ? (h % 12 == 0 ? 12 : h % 12) : h;
        out += n >= 2 ? two(hh) : std::to_string(hh);
      } else if (f == 's') {
        out += n >= 2 ? two(s) : std::to_string(s);
      }
    }
    return out;
  }
  // Without a digit place (as in "@") or with an exponent, the code is not followed and the plain
  // number is returned. A code naming General keeps its literals: 5 in General" kg" gives "5 kg".
  if (general || !hasDigits || exponent) {
    std::string out;
    for (const auto& t : tokens)
      out += t.literal || t.text == "," || t.text == "." ? t.text : t.text == "General" ? generalNumber(v) : "";
    if (!general) return generalNumber(v);
    return out;
  }
  // Digits: zeros before the point give the least width, those after it the decimals.
  size_t zeros = 0, decimals = 0;
  bool afterPoint = false;
  std::string prefix, suffix;
  bool digitsMet = false, digitsDone = false;
  // Only the first run of digit places counts. Literals before it form the prefix, later ones the
  // suffix; commas are passed over, so no thousands are grouped. For "0.00%" this leaves zeros =
  // 1, decimals = 2 and the suffix "%", and 0.125 shows as "12.50%".
  for (const auto& t : tokens) {
    const char c = t.text[0];
    const bool digit = !t.literal && (c == '0' || c == '#' || c == '?' || c == '.' || c == ',');
    if (digit && !digitsDone) {
      digitsMet = true;
      if (c == '.') afterPoint = true;
      else if (afterPoint && c != ',') ++decimals;
      else if (c == '0') ++zeros;
      continue;
    }
    if (digitsMet) digitsDone = true;
    if (t.text == "%") {
      (digitsMet ? suffix : prefix) += '%';
      continue;
    }
    if (!t.literal) continue;
    (digitsMet ? suffix : prefix) += t.text;
  }
  if (percent) v *= 100;
  // Room for the longest result: 309 digits of the largest double, a point and the 30 decimals
  // allowed below.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(std::min<size_t>(decimals, 30)), std::fabs(v));
  std::string number = buf;
  const size_t point = number.find('.');
  size_t intDigits = point == std::string::npos ? number.size() : point;
  if (number.compare(0, intDigits, std::string(intDigits, '0')) == 0 && zeros == 0) {
    number.erase(0, intDigits);  // "#.##" shows .5
    intDigits = 0;
  }
  // Pads the whole part to the zeros asked for: 42 in "00000" becomes "00042".
  if (intDigits < zeros) number.insert(0, zeros - intDigits, '0');
  // A value rounded to nothing loses its sign: -0.004 in "0.00" shows as "0.00".
  const bool minus = v < 0 && number.find_first_not_of("0.") != std::string::npos;
  return (minus && negative ? "-" : "") + prefix + number + suffix;
}

// The views point at string literals, so they stay valid for the whole run. A number not listed, 0
// among them, is shown as General.
std::string_view builtinFormat(unsigned id) {
  switch (id) {
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 9: return "0%";
    case 10: return "0.00%";
    case 14: return "dd.mm.yyyy";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "dd.mm.yyyy h:mm";
    case 37: return "#,##0 ;(#,##0)";
    case 38: return "#,##0 ;(#,##0)";
    case 39: return "#,##0.00;(#,##0.00)";
    case 40: return "#,##0.00;(#,##0.00)";
    case 45: return "mm:ss";
    case 46: return "h:mm:ss";
    case 47: return "mm:ss";
    default: return "General";
  }
}

}  // namespace quillon::sheet
