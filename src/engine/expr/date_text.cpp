// Parsing of typed dates and times.
#include "engine/expr/date_text.h"

#include <array>
#include <string>
#include <vector>

#include "engine/datetime.h"

namespace orvane::engine::expr {
namespace {

struct Piece {
    enum class Kind { Number, Word, Colon, Separator };
    explicit Piece(Kind k) : kind(k) {}
    Kind kind;
    int number = 0;
    int digits = 0;
    std::string word;  // lower case
    char separator = 0;
};

bool split(std::string_view s, std::vector<Piece>& out)
{
    for (std::size_t i = 0; i < s.size();) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            Piece p(Piece::Kind::Number);
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
                if (++p.digits > 5) return false;
                p.number = p.number * 10 + (s[i++] - '0');
            }
            out.push_back(p);
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            Piece p(Piece::Kind::Word);
            while (i < s.size() && ((s[i] >= 'a' && s[i] <= 'z') || (s[i] >= 'A' && s[i] <= 'Z'))) {
                if (p.word.size() > 12) return false;
                p.word += static_cast<char>(s[i] | 0x20);
                ++i;
            }
            out.push_back(p);
        } else if (c == ':') {
            out.push_back(Piece(Piece::Kind::Colon));
            ++i;
        } else if (c == '/' || c == '-' || c == '.' || c == ',' || c == ' ' || c == '\t') {
            Piece p(Piece::Kind::Separator);
            p.separator = c == '\t' ? ' ' : c;
            out.push_back(p);
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

int monthFromWord(const std::string& w)
{
    static constexpr std::array<const char*, 12> names = {"january", "february", "march",     "april",
                                                          "may",     "june",     "july",      "august",
                                                          "september", "october", "november", "december"};
    if (w.size() < 3) return 0;
    for (std::size_t m = 0; m < names.size(); ++m)
        if (std::string_view(names[m]).substr(0, w.size()) == w) return static_cast<int>(m) + 1;
    return 0;
}

bool isSpace(const Piece& p) { return p.kind == Piece::Kind::Separator && p.separator == ' '; }

// Parses pieces [from, to) as a time; fills c.
bool parseTime(const std::vector<Piece>& ps, std::size_t from, std::size_t to, CivilDateTime& c)
{
    std::vector<const Piece*> v;
    for (std::size_t i = from; i < to; ++i)
        if (!isSpace(ps[i])) v.push_back(&ps[i]);
    if (v.empty() || v[0]->kind != Piece::Kind::Number) return false;
    std::size_t k = 0;
    int parts[3] = {0, 0, 0};
    int count = 0;
    while (k < v.size() && v[k]->kind == Piece::Kind::Number && count < 3) {
        if (count > 0 && v[k]->digits != 2) return false;
        parts[count++] = v[k++]->number;
        if (k < v.size() && v[k]->kind == Piece::Kind::Colon) {
            ++k;
            if (k >= v.size() || v[k]->kind != Piece::Kind::Number) return false;
        } else {
            break;
        }
    }
    int hour = parts[0], minute = parts[1], second = parts[2];
    if (k < v.size()) {
        if (v[k]->kind != Piece::Kind::Word || k + 1 != v.size()) return false;
        const std::string& w = v[k]->word;
        bool pm = w == "pm" || w == "p";
        if (!pm && w != "am" && w != "a") return false;
        if (hour > 12) return false;
        if (hour == 12) hour = 0;
        if (pm) hour += 12;
    } else if (count < 2) {
        return false;  // a lone number is no time
    }
    if (hour > 23 || minute > 59 || second > 59) return false;
    c.hour = hour, c.minute = minute, c.second = second;
    return true;
}

int fullYear(const Piece& p) { return windowYear(p.number, p.digits); }

bool parseDate(const std::vector<Piece>& ps, std::size_t to, CivilDateTime& c)
{
    std::vector<const Piece*> v;      // numbers and words
    std::vector<char> seps;           // the separators between them ('\0' for none)
    char pending = 0;
    for (std::size_t i = 0; i < to; ++i) {
        const Piece& p = ps[i];
        if (p.kind == Piece::Kind::Colon) return false;
        if (p.kind == Piece::Kind::Separator) {
            if (v.empty()) return false;
            if (pending && pending != ' ' && p.separator != ' ') return false;  // "1//2"
            if (!pending || pending == ' ') pending = p.separator;
            continue;
        }
        if (!v.empty()) seps.push_back(pending);
        else if (pending) return false;
        pending = 0;
        v.push_back(&p);
    }
    if (pending && pending != ' ') return false;
    if (v.size() != 3) return false;
    using K = Piece::Kind;
    if (v[0]->kind == K::Number && v[1]->kind == K::Number && v[2]->kind == K::Number) {
        if (seps[0] != seps[1] || (seps[0] != '/' && seps[0] != '-' && seps[0] != '.')) return false;
        if (v[0]->digits >= 3) {
            c.year = v[0]->number, c.month = v[1]->number, c.day = v[2]->number;
        } else {
            c.month = v[0]->number, c.day = v[1]->number, c.year = fullYear(*v[2]);
        }
    } else if (v[0]->kind == K::Number && v[1]->kind == K::Word && v[2]->kind == K::Number) {
        c.day = v[0]->number, c.month = monthFromWord(v[1]->word), c.year = fullYear(*v[2]);
    } else if (v[0]->kind == K::Word && v[1]->kind == K::Number && v[2]->kind == K::Number) {
        c.month = monthFromWord(v[0]->word), c.day = v[1]->number, c.year = fullYear(*v[2]);
        if (seps[0] == ',' || seps[0] == '/') return false;
    } else {
        return false;
    }
    return validDate(c.year, c.month, c.day);
}

} // namespace

int windowYear(int year, int digits)
{
    if (digits <= 2 && year < 100) return year < 30 ? 2000 + year : 1900 + year;
    return year;
}

bool parseDateText(std::string_view text, DateTime& out)
{
    std::vector<Piece> ps;
    if (!split(text, ps)) return false;
    while (!ps.empty() && isSpace(ps.back())) ps.pop_back();
    std::size_t start = 0;
    while (start < ps.size() && isSpace(ps[start])) ++start;
    ps.erase(ps.begin(), ps.begin() + static_cast<std::ptrdiff_t>(start));
    if (ps.empty()) return false;

    // The time begins at the number before the first colon, or is a number
    // followed by AM/PM at the end.
    std::size_t timeStart = ps.size();
    for (std::size_t i = 0; i < ps.size(); ++i)
        if (ps[i].kind == Piece::Kind::Colon) {
            if (i == 0 || ps[i - 1].kind != Piece::Kind::Number) return false;
            timeStart = i - 1;
            break;
        }
    if (timeStart == ps.size()) {
        std::size_t last = ps.size() - 1;
        const std::string& w = ps[last].word;
        if (ps[last].kind == Piece::Kind::Word && (w == "am" || w == "pm" || w == "a" || w == "p")) {
            std::size_t n = last;
            while (n > 0 && isSpace(ps[n - 1])) --n;
            if (n == 0 || ps[n - 1].kind != Piece::Kind::Number) return false;
            timeStart = n - 1;
        }
    }

    CivilDateTime c;
    bool hasTime = timeStart < ps.size();
    if (hasTime && !parseTime(ps, timeStart, ps.size(), c)) return false;
    std::size_t dateEnd = timeStart;
    while (dateEnd > 0 && isSpace(ps[dateEnd - 1])) --dateEnd;
    if (dateEnd > 0) {
        if (hasTime && dateEnd == timeStart) return false;  // "1/2/2000:10"
        if (!parseDate(ps, dateEnd, c)) return false;
    }
    out = makeDateTime(c);
    return true;
}

} // namespace orvane::engine::expr
