// The table of error numbers and their general descriptions.
#include "engine/error.h"

namespace orvane::engine {

std::string_view describe(ErrorCode code)
{
    switch (code) {
    case ErrorCode::None: return "No error.";
    case ErrorCode::CannotDeleteInState: return "The record cannot be deleted in this state.";
    case ErrorCode::Internal: return "Internal error.";
    case ErrorCode::InvalidArgument: return "Invalid argument.";
    case ErrorCode::FileNotFound: return "File not found.";
    case ErrorCode::NotADatabase: return "The file is not a database.";
    case ErrorCode::DatabaseExists: return "The database already exists.";
    case ErrorCode::TableExists: return "The table already exists.";
    case ErrorCode::TableNotFound: return "No such table.";
    case ErrorCode::InvalidName: return "Invalid name.";
    case ErrorCode::FieldDefinedTwice: return "Field defined more than once.";
    case ErrorCode::TextTooLong: return "Text too long for its field.";
    case ErrorCode::TypeConversion: return "Data type conversion error.";
    case ErrorCode::NumericOverflow: return "Numeric value out of range for its field.";
    case ErrorCode::DuplicateValue: return "Duplicate value in a unique index.";
    case ErrorCode::NullInPrimaryKey: return "Primary key field cannot be empty.";
    case ErrorCode::UpdateWithoutEdit: return "Update without Add or Edit.";
    case ErrorCode::CounterNotUpdatable: return "Counter field cannot be changed.";
    case ErrorCode::RecordDeleted: return "The record has been deleted.";
    case ErrorCode::InvalidBookmark: return "Invalid bookmark.";
    case ErrorCode::NoSuchIndex: return "No such index.";
    case ErrorCode::ReadOnly: return "The database is read-only.";
    case ErrorCode::FileInUse: return "The file is in use.";
    case ErrorCode::NoCurrentRecord: return "No current record.";
    case ErrorCode::RecordChanged: return "The record was changed by another user since it was read.";
    case ErrorCode::NoSuchDriver: return "No driver for this kind of database.";
    case ErrorCode::NotYetSupported: return "This kind of database is not yet supported.";
    case ErrorCode::DatabaseDamaged: return "The database is damaged.";
    case ErrorCode::IsDirectory: return "The name is a directory, not a file.";
    case ErrorCode::FieldNotFound: return "No such field.";
    case ErrorCode::IndexExists: return "The index already exists.";
    case ErrorCode::TooManyFields: return "Too many fields.";
    case ErrorCode::TooManyIndexes: return "Too many indexes.";
    case ErrorCode::InvalidFieldType: return "Invalid field type.";
    case ErrorCode::InvalidSize: return "Invalid field size.";
    case ErrorCode::FieldNotIndexable: return "The field cannot be indexed.";
    case ErrorCode::InvalidLocale: return "Invalid locale string.";
    case ErrorCode::InvalidFormatOption: return "Invalid database format option.";
    case ErrorCode::SameFile: return "Source and target are the same file.";
    case ErrorCode::IoError: return "Input/output error.";
    case ErrorCode::NoFields: return "A table needs at least one field.";
    case ErrorCode::PermissionDenied: return "Permission denied.";
    case ErrorCode::DirectoryNotFound: return "Directory not found.";
    case ErrorCode::NotSupported: return "Operation not supported for this kind of database.";
    case ErrorCode::Encrypted: return "The database is encrypted or protected.";
    case ErrorCode::CharacterNotInCodePage: return "Character not available in the file's code page.";
    case ErrorCode::MemoFileMissing: return "The memo file is missing or damaged.";
    case ErrorCode::ValueDoesNotFit: return "The value does not fit its field.";
    case ErrorCode::DatabaseClosed: return "The database is closed.";
    case ErrorCode::CounterNotAllowed: return "A counter is not allowed here.";
    case ErrorCode::TargetExists: return "The target file already exists.";
    case ErrorCode::DatabaseLocked: return "The database is locked by another user.";
    case ErrorCode::NeedsRecovery: return "The database needs recovery before it can be read.";
    case ErrorCode::UserCancelled: return "Cancelled by the user.";
    case ErrorCode::ConnectionFailed: return "The data source could not be reached.";
    case ErrorCode::ServerError: return "The data source refused the statement.";
    case ErrorCode::TooManyIndexFields: return "Too many fields in the index.";
    case ErrorCode::PrimaryKeyExists: return "The table already has a primary key.";
    case ErrorCode::ExprSyntax: return "Syntax error in the condition.";
    case ErrorCode::ExprUnknownField: return "Unknown field in the condition.";
    case ErrorCode::ExprUnknownFunction: return "Unknown function in the condition.";
    case ErrorCode::ExprArgumentCount: return "Wrong number of arguments.";
    case ErrorCode::ExprTypeMismatch: return "Type mismatch in the condition.";
    case ErrorCode::ExprDivisionByZero: return "Division by zero.";
    case ErrorCode::ExprOverflow: return "Overflow in the condition.";
    case ErrorCode::ExprInvalidArgument: return "Invalid argument to a function.";
    }
    return "Unknown error.";
}

Error::Error(ErrorCode code, std::string text)
    : std::runtime_error(text), code_(code), text_(std::move(text))
{
}

void fail(ErrorCode code, std::string text)
{
    throw Error(code, std::move(text));
}

std::string quote(std::string_view name)
{
    std::string s;
    s.reserve(name.size() + 2);
    s += '\'';
    s += name;
    s += '\'';
    return s;
}

} // namespace orvane::engine
