// Conversion between the code pages of xBase files and UTF-8. Single-byte
// pages are turned into tables once (from the C library's iconv); the few
// multi-byte pages of East Asian files go through iconv on each call.
#include "engine/xbase/code_page.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/error.h"
#include "engine/utf8.h"

namespace orvane::engine::xbase {
namespace {

// Converts text between the code pages of xBase files and UTF-8, and maps language driver bytes to
// code page numbers and back. CodePage::get builds a page on first use and then hands out the same
// shared object. The constructor prepares a single-byte page as lookup tables and a multi-byte
// page as two iconv descriptors, and decodeTo and encode branch on that choice. The tables are
// only read once built and need no lock, while the descriptors carry state and are used under the
// page's own lock.
struct PageName {
    int number;
    const char* iconvName;
    bool multiByte;
};

// This list decides which pages are supported. The flag chooses between tables and iconv: a page
// marked false must use one byte for every character, since its tables are built from single
// bytes.
constexpr std::array pageNames{
    PageName{437, "CP437", false},   PageName{737, "CP737", false},   PageName{850, "CP850", false},
    PageName{852, "CP852", false},   PageName{857, "CP857", false},   PageName{860, "CP860", false},
    PageName{861, "CP861", false},   PageName{863, "CP863", false},   PageName{865, "CP865", false},
    PageName{866, "CP866", false},   PageName{874, "CP874", false},   PageName{1250, "CP1250", false},
    PageName{1251, "CP1251", false}, PageName{1252, "CP1252", false}, PageName{1253, "CP1253", false},
    PageName{1254, "CP1254", false}, PageName{1255, "CP1255", false}, PageName{1256, "CP1256", false},
    PageName{1257, "CP1257", false}, PageName{10000, "MACINTOSH", false},
    PageName{932, "CP932", true},    PageName{936, "GBK", true},      PageName{949, "CP949", true},
    PageName{950, "BIG5", true},
};

// The pointer leads into the constant array, so it stays valid and nobody has to free it. Null
// means that the page is not supported.
const PageName* findPage(int number)
{
    for (const auto& p : pageNames)
        if (p.number == number) return &p;
    return nullptr;
}

// Language driver bytes as dBase and FoxPro write them.
struct DriverByte {
    std::uint8_t driver;
    int codePage;
};
// Several bytes share a page, for example 0x01, 0x09 and 0x0B for 437. Going from byte to page is
// therefore clear, but the way back needs a choice, made in languageDriverOfCodePage.
constexpr std::array driverBytes{
    DriverByte{0x01, 437},  DriverByte{0x02, 850},  DriverByte{0x03, 1252}, DriverByte{0x04, 10000},
    DriverByte{0x08, 865},  DriverByte{0x09, 437},  DriverByte{0x0A, 850},  DriverByte{0x0B, 437},
    DriverByte{0x0D, 437},  DriverByte{0x0E, 850},  DriverByte{0x0F, 437},  DriverByte{0x10, 850},
    DriverByte{0x11, 437},  DriverByte{0x12, 850},  DriverByte{0x13, 932},  DriverByte{0x14, 850},
    DriverByte{0x15, 437},  DriverByte{0x16, 850},  DriverByte{0x17, 865},  DriverByte{0x18, 437},
    DriverByte{0x19, 437},  DriverByte{0x1A, 850},  DriverByte{0x1B, 437},  DriverByte{0x1C, 863},
    DriverByte{0x1D, 850},  DriverByte{0x1F, 852},  DriverByte{0x22, 852},  DriverByte{0x23, 852},
    DriverByte{0x24, 860},  DriverByte{0x25, 850},  DriverByte{0x26, 866},  DriverByte{0x37, 850},
    DriverByte{0x40, 852},  DriverByte{0x4D, 936},  DriverByte{0x4E, 949},  DriverByte{0x4F, 950},
    DriverByte{0x50, 874},  DriverByte{0x57, 1252}, DriverByte{0x58, 1252}, DriverByte{0x59, 1252},
    DriverByte{0x64, 852},  DriverByte{0x65, 866},  DriverByte{0x66, 865},  DriverByte{0x67, 861},
    DriverByte{0x6A, 737},  DriverByte{0x6B, 857},  DriverByte{0x78, 950},  DriverByte{0x79, 949},
    DriverByte{0x7A, 936},  DriverByte{0x7B, 932},  DriverByte{0x7C, 874},  DriverByte{0x7D, 1255},
    DriverByte{0x7E, 1256}, DriverByte{0xC8, 1250}, DriverByte{0xC9, 1251}, DriverByte{0xCA, 1254},
    DriverByte{0xCB, 1253}, DriverByte{0xCC, 1257},
};

// Next code point of UTF-8 text; false for a malformed sequence.
bool nextCodePoint(std::string_view s, std::size_t& i, char32_t& c)
{
    // The first byte tells how many follow: none below 0x80, else one to three. A continuation
    // byte or another invalid start gives -1. The caller must make sure that `i` is inside the
    // text.
    auto b = static_cast<unsigned char>(s[i]);
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0) return false;
    // The mask keeps the payload bits of the first byte: 0x1F, 0x0F or 0x07 for one, two or three
    // following bytes.
    c = extra == 0 ? b : static_cast<char32_t>(b & (0x3F >> extra));
    for (int k = 1; k <= extra; ++k) {
        std::size_t at = i + static_cast<std::size_t>(k);
        if (at >= s.size()) return false;
        auto n = static_cast<unsigned char>(s[at]);
        if ((n & 0xC0) != 0x80) return false;
        // Each following byte adds six bits. For "é", C3 leaves 3 and A9 adds 0x29, which gives
        // 0xE9.
        c = (c << 6) | (n & 0x3F);
    }
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    // The position moves only on success, past the whole sequence. The callers rely on this to
    // step through the text.
    i += static_cast<std::size_t>(extra) + 1;
    return true;
}

// Owns one iconv descriptor and closes it at the end. Copying is ruled out because two owners
// would close the same descriptor twice.
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (ok()) iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    // iconv_open reports failure as -1 and not as null, so that is the value to compare with. The
    // destructor asks the same question and closes nothing after a failed open.
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// Gives the character and its number, such as U+00E9, since some characters cannot be seen in a
// message. `what` says what the text was meant for.
[[noreturn]] void notInPage(char32_t c, int page, std::string_view what)
{
    std::string shown;
    appendUtf8(shown, c);
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(c));
    fail(ErrorCode::CharacterNotInCodePage, "The character '" + shown + "' (" + hex + ") cannot be stored in " +
                                                std::string(what) + ": code page " + std::to_string(page) +
                                                " has no such character.");
}

[[noreturn]] void notUtf8(std::string_view what)
{
    fail(ErrorCode::TypeConversion, "The text for " + std::string(what) + " is not valid UTF-8.");
}

} // namespace

// Holds the data of both sorts of page, of which only one part is filled: the arrays and the
// reverse map for a single-byte page, the two descriptors for a multi-byte one.
struct CodePage::Tables {
    bool multiByte = false;
    // Four bytes are the most that UTF-8 needs for one character. They are not terminated, so
    // utf8Length has to be used with them.
    std::array<std::array<char, 4>, 256> utf8{};
    std::array<std::uint8_t, 256> utf8Length{};
    std::array<bool, 256> identity{};  // the byte is its own UTF-8 (ASCII that the page keeps as ASCII)
    bool asciiIdentity = false;        // ... for every byte below 0x80
    // Wider than a byte so that -1 can stand beside the values 0 to 255.
    std::array<std::int16_t, 128> asciiByte{};  // the stored byte of each ASCII character; -1 for none
    std::unordered_map<char32_t, std::uint8_t> reverse;
    std::string iconvName;
    std::mutex lock;  // iconv descriptors of multi-byte pages are not shareable
    std::unique_ptr<Iconv> toUtf8, fromUtf8;
};

CodePage::CodePage(int number) : number_(number), tables_(std::make_unique<Tables>())
{
    // The result is used without a test, so the number must be a supported one; get checks this
    // before it constructs a page.
    const PageName* page = findPage(number);
    tables_->iconvName = page->iconvName;
    tables_->multiByte = page->multiByte;
    // Both directions are opened now, so a page that the system cannot convert fails here and not
    // in the middle of a file. The tables stay empty.
    if (page->multiByte) {
        tables_->toUtf8 = std::make_unique<Iconv>("UTF-8", page->iconvName);
        tables_->fromUtf8 = std::make_unique<Iconv>(page->iconvName, "UTF-8");
        if (!tables_->toUtf8->ok() || !tables_->fromUtf8->ok())
            fail(ErrorCode::InvalidLocale, "The code page " + std::to_string(number) + " cannot be converted on this system.");
        return;
    }
    // The form with a stated byte order writes no byte order mark, so on a little-endian machine
    // the four bytes of output are the character itself.
    Iconv cd("UTF-32LE", page->iconvName);
    if (!cd.ok())
        fail(ErrorCode::InvalidLocale, "The code page " + std::to_string(number) + " cannot be converted on this system.");
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        char32_t outChar = 0;
        char* inPtr = &in;
        std::size_t inLeft = 1;
        char* outPtr = reinterpret_cast<char*>(&outChar);
        std::size_t outLeft = sizeof outChar;
        // Returns the descriptor to its initial state, so that a byte that failed has no effect on
        // the next one.
        iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
        std::size_t r = iconv(cd.get(), &inPtr, &inLeft, &outPtr, &outLeft);
        // A byte the page leaves undefined reads as the control character of
        // the same number, so that it is written back unchanged.
        char32_t c = (r == static_cast<std::size_t>(-1) || outLeft != 0) ? static_cast<char32_t>(b) : outChar;
        std::string s;
        appendUtf8(s, c);
        tables_->utf8Length[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(s.size());
        for (std::size_t k = 0; k < s.size(); ++k) tables_->utf8[static_cast<std::size_t>(b)][k] = s[k];
        // emplace keeps the first entry. If two bytes of a page decode to the same character, the
        // lower byte is the one that encode writes.
        tables_->reverse.emplace(c, static_cast<std::uint8_t>(b));
        // Only bytes below 0x80 can qualify, since UTF-8 writes every character from 0x80 up with
        // at least two bytes.
        tables_->identity[static_cast<std::size_t>(b)] = b < 0x80 && c == static_cast<char32_t>(b);
    }
    tables_->asciiIdentity = std::all_of(tables_->identity.begin(), tables_->identity.begin() + 0x80, [](bool b) { return b; });
    for (std::size_t a = 0; a < tables_->asciiByte.size(); ++a) {
        auto it = tables_->reverse.find(static_cast<char32_t>(a));
        // Copied from the reverse map so that encode can look up ASCII by index, without hashing
        // each character.
        tables_->asciiByte[a] = it == tables_->reverse.end() ? std::int16_t{-1} : std::int16_t{it->second};
    }
}

CodePage::~CodePage() = default;

bool CodePage::supported(int number) { return findPage(number) != nullptr; }

const CodePage& CodePage::get(int number)
{
    static std::mutex lock;
    static std::map<int, std::unique_ptr<CodePage>> pages;
    // Tested before the map is touched, so an unsupported number leaves no entry behind and never
    // reaches the constructor.
    if (!supported(number))
        fail(ErrorCode::InvalidLocale, "The code page " + std::to_string(number) + " is not one that Orvane can convert.");
    // Held while the page is built, so two threads that ask for the same new page get one object.
    // The reference stays valid after the lock is released, because the map owns the page by
    // pointer and no entry is removed.
    std::lock_guard guard(lock);
    auto& slot = pages[number];
    // If the constructor throws, the slot stays empty and the next call tries again.
    if (!slot) slot.reset(new CodePage(number));
    return *slot;
}

std::string CodePage::decode(const std::uint8_t* data, std::size_t size) const
{
    std::string out;
    decodeTo(out, data, size);
    return out;
}

void CodePage::decodeTo(std::string& out, const std::uint8_t* data, std::size_t size) const
{
    // The result replaces what `out` held, so a caller can reuse one string for many fields.
    out.clear();
    if (!tables_->multiByte) {
        // Runs of bytes that stand for themselves (ASCII in nearly every
        // page) are copied whole, found eight bytes at a time where the page
        // keeps all of ASCII; the others go through the table.
        const auto& same = tables_->identity;
        std::size_t i = 0;
        if (tables_->asciiIdentity) {
            // memcpy reads eight bytes from any address, aligned or not. The mask covers the top
            // bit of each byte, so a zero result means that all eight are below 0x80.
            std::uint64_t word;
            while (i + 8 <= size && (std::memcpy(&word, data + i, 8), (word & 0x8080808080808080ull) == 0)) i += 8;
        }
        while (i < size && same[data[i]]) ++i;
        // Text made only of such bytes is finished with a single copy.
        if (i == size) {
            out.assign(reinterpret_cast<const char*>(data), size);
            return;
        }
        // Only an estimate, half as much again; the string still grows if the text needs more.
        out.reserve(size + size / 2);
        out.append(reinterpret_cast<const char*>(data), i);
        while (i < size) {
            // For the bytes "a", E9, "b" in page 1252, "a" was copied before the loop. The first
            // round has an empty run and takes C3 A9 from the table; the second copies "b" and
            // stops.
            std::size_t run = i;
            while (run < size && same[data[run]]) ++run;
            out.append(reinterpret_cast<const char*>(data + i), run - i);
            if (run == size) break;
            auto b = data[run];
            out.append(tables_->utf8[b].data(), tables_->utf8Length[b]);
            i = run + 1;
        }
        return;
    }
    // Held for the whole text, because the descriptor keeps its state from one iconv call to the
    // next.
    std::lock_guard guard(tables_->lock);
    iconv_t cd = tables_->toUtf8->get();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::vector<char> buf(size * 4 + 16);
    char* inPtr = const_cast<char*>(reinterpret_cast<const char*>(data));
    std::size_t inLeft = size;
    while (inLeft > 0) {
        char* outPtr = buf.data();
        std::size_t outLeft = buf.size();
        std::size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        // Done before the result is examined: iconv may have converted part of the input before it
        // stopped, and that part counts.
        out.append(buf.data(), static_cast<std::size_t>(outPtr - buf.data()));
        // E2BIG only says that the buffer is full. iconv has already moved inPtr forward, so the
        // next round goes on from there with an empty buffer.
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // A malformed or cut-off sequence: shown as the replacement character.
            out += "\xEF\xBF\xBD";
            // Skips a single byte and starts afresh, so that a valid character right after the bad
            // byte is still found.
            ++inPtr;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
}

std::string CodePage::encode(std::string_view utf8, std::string_view what) const
{
    std::string out;
    if (!tables_->multiByte) {
        out.reserve(utf8.size());
        std::size_t i = 0;
        while (i < utf8.size()) {
            auto b = static_cast<unsigned char>(utf8[i]);
            if (b < 0x80) {
                std::int16_t stored = tables_->asciiByte[b];
                // A page may lack an ASCII character, so even these bytes can fail.
                if (stored < 0) notInPage(b, number_, what);
                out += static_cast<char>(stored);
                ++i;
                continue;
            }
            char32_t c = 0;
            if (!nextCodePoint(utf8, i, c)) notUtf8(what);
            // nextCodePoint has already moved `i` past the character, so this path has no step of
            // its own.
            auto it = tables_->reverse.find(c);
            if (it == tables_->reverse.end()) notInPage(c, number_, what);
            out += static_cast<char>(it->second);
        }
        return out;
    }
    // Check the text first so that a failure names the character.
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        if (!nextCodePoint(utf8, i, c)) notUtf8(what);
    }
    std::lock_guard guard(tables_->lock);
    iconv_t cd = tables_->fromUtf8->get();
    std::size_t i = 0;
    std::vector<char> buf(8);
    while (i < utf8.size()) {
        // Characters are converted one by one, so that when iconv refuses, it is known which one
        // to name in the error.
        std::size_t start = i;
        char32_t c = 0;
        // The result can be ignored because the loop above has already read the whole text without
        // a failure.
        nextCodePoint(utf8, i, c);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* inPtr = const_cast<char*>(utf8.data() + start);
        std::size_t inLeft = i - start;
        char* outPtr = buf.data();
        std::size_t outLeft = buf.size();
        // Input left over counts as a failure too, so a character is either stored whole or
        // reported.
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0)
            notInPage(c, number_, what);
        out.append(buf.data(), static_cast<std::size_t>(outPtr - buf.data()));
    }
    return out;
}

int codePageOfLanguageDriver(std::uint8_t driver)
{
    for (const auto& d : driverBytes)
        if (d.driver == driver) return d.codePage;
    // Zero means that the byte names no known page. No entry of the table has page 0, so it cannot
    // be mistaken for one.
    return 0;
}

std::uint8_t languageDriverOfCodePage(int codePage)
{
    // The bytes dBase and FoxPro themselves write for the common pages.
    constexpr std::array preferred{DriverByte{0x01, 437},  DriverByte{0x02, 850},  DriverByte{0x64, 852},
                                   DriverByte{0x66, 865},  DriverByte{0x65, 866},  DriverByte{0xC8, 1250},
                                   DriverByte{0xC9, 1251}, DriverByte{0x03, 1252}, DriverByte{0xCB, 1253},
                                   DriverByte{0xCA, 1254}};
    // Searched first because the full table may list another byte earlier: for 852 this gives
    // 0x64, where the table would give 0x1F.
    for (const auto& d : preferred)
        if (d.codePage == codePage) return d.driver;
    // Other pages take their first entry in the table, so 936 gives 0x4D and not 0x7A. A page with
    // no entry gives 0, which no driver in the table uses.
    for (const auto& d : driverBytes)
        if (d.codePage == codePage) return d.driver;
    return 0;
}

} // namespace orvane::engine::xbase
