// Engine failures: every operation that fails throws Error, which carries a
// stable error number and a text for the user. The numbers live in one table
// (ErrorCode below); callers test the number, users read the text.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace orvane::engine {

// Stable error numbers. Never renumber: the CLI prints them, scripts and the
// windows test them. The five the program's windows rely on by number are
// marked; every other number is our own.
enum class ErrorCode : int {
    None = 0,
    CannotDeleteInState = 444,     // relied on: record cannot be deleted now
    Internal = 3000,
    InvalidArgument = 3001,
    FileNotFound = 3002,
    NotADatabase = 3003,
    DatabaseExists = 3004,
    TableExists = 3005,
    TableNotFound = 3006,
    InvalidName = 3007,
    FieldDefinedTwice = 3008,
    TextTooLong = 3009,
    TypeConversion = 3010,
    NumericOverflow = 3011,
    DuplicateValue = 3012,
    NullInPrimaryKey = 3013,
    UpdateWithoutEdit = 3014,
    CounterNotUpdatable = 3015,
    RecordDeleted = 3016,
    InvalidBookmark = 3017,
    NoSuchIndex = 3018,
    ReadOnly = 3019,
    FileInUse = 3020,
    NoCurrentRecord = 3021,        // relied on
    RecordChanged = 3022,
    NoSuchDriver = 3023,
    NotYetSupported = 3024,
    DatabaseDamaged = 3025,
    IsDirectory = 3026,
    FieldNotFound = 3027,
    IndexExists = 3028,
    TooManyFields = 3029,
    TooManyIndexes = 3030,
    InvalidFieldType = 3031,
    InvalidSize = 3032,
    FieldNotIndexable = 3033,
    InvalidLocale = 3034,
    InvalidFormatOption = 3035,
    SameFile = 3036,
    IoError = 3037,
    NoFields = 3038,
    PermissionDenied = 3039,
    DirectoryNotFound = 3040,
    NotSupported = 3041,
    Encrypted = 3042,
    CharacterNotInCodePage = 3043,
    MemoFileMissing = 3044,
    ValueDoesNotFit = 3045,
    DatabaseClosed = 3046,
    CounterNotAllowed = 3047,
    TargetExists = 3048,
    DatabaseLocked = 3049,
    NeedsRecovery = 3050,          // changes left half-made by a stopped program must be rolled back first
    UserCancelled = 3059,          // relied on: the ODBC data-source dialog was cancelled
    ConnectionFailed = 3060,       // a data source could not be reached, or went away
    ServerError = 3061,            // a data source refused a statement
    TooManyIndexFields = 3277,     // relied on
    PrimaryKeyExists = 3283,       // relied on
    // The find-condition language.
    ExprSyntax = 3300,
    ExprUnknownField = 3301,
    ExprUnknownFunction = 3302,
    ExprArgumentCount = 3303,
    ExprTypeMismatch = 3304,
    ExprDivisionByZero = 3305,
    ExprOverflow = 3306,
    ExprInvalidArgument = 3307,
};

// A short general description of each number, for tables and --help. The text
// an Error carries names the object concerned and is more precise.
std::string_view describe(ErrorCode code);

class Error : public std::runtime_error {
public:
    Error(ErrorCode code, std::string text);
    ErrorCode code() const noexcept { return code_; }
    int number() const noexcept { return static_cast<int>(code_); }
    const std::string& text() const noexcept { return text_; }

private:
    ErrorCode code_;
    std::string text_;
};

// Throws Error(code, text). Kept out of line so call sites stay small.
[[noreturn]] void fail(ErrorCode code, std::string text);

// Quotes a name for an error text: 'Customers'.
std::string quote(std::string_view name);

} // namespace orvane::engine
