// Handles, text conversion, parameters and column reads over the ODBC API.
#include "engine/odbc/odbc_api.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "engine/datetime.h"
#include "engine/odbc/connect_text.h"
#include "engine/utf8.h"
#include "engine/value_text.h"

namespace orvane::engine::odbc {

WideText toWide(std::string_view s)
{
    WideText out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        char32_t c = 0xFFFD;
        std::size_t n = 1;
        if (b < 0x80) c = b;
        else if ((b >> 5) == 0x6) { c = b & 0x1F; n = 2; }
        else if ((b >> 4) == 0xE) { c = b & 0x0F; n = 3; }
        else if ((b >> 3) == 0x1E) { c = b & 0x07; n = 4; }
        if (n > 1) {
            if (i + n > s.size()) { c = 0xFFFD; n = 1; }
            else
                for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        i += n;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<SQLWCHAR>(0xD800 + (c >> 10));
            out += static_cast<SQLWCHAR>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<SQLWCHAR>(c);
        }
    }
    return out;
}

std::string fromWide(const SQLWCHAR* text, std::size_t units)
{
    std::string out;
    out.reserve(units);
    appendUtf16(out, units, [&](std::size_t i) { return static_cast<std::uint32_t>(text[i]); });
    return out;
}

std::string diagnostics(SQLSMALLINT handleType, SQLHANDLE handle)
{
    std::string out;
    for (SQLSMALLINT rec = 1;; ++rec) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLWCHAR message[1024] = {};
        SQLSMALLINT length = 0;
        SQLRETURN rc = SQLGetDiagRecW(handleType, handle, rec, state, &native, message,
                                      static_cast<SQLSMALLINT>(std::size(message)), &length);
        if (!succeeded(rc)) break;
        std::size_t units = std::min<std::size_t>(static_cast<std::size_t>(length), std::size(message) - 1);
        // One line: servers break long messages over several.
        std::string text;
        for (char ch : fromWide(message, units)) {
            if (ch == '\n' || ch == '\t' || ch == '\r') ch = ' ';
            if (ch == ' ' && (text.empty() || text.back() == ' ')) continue;
            text += ch;
        }
        while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
        if (!out.empty()) out += "; ";
        out += "[" + fromWide(state, 5) + "] " + text;
    }
    return out;
}

std::string firstState(SQLSMALLINT handleType, SQLHANDLE handle)
{
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!succeeded(SQLGetDiagRecW(handleType, handle, 1, state, &native, nullptr, 0, &length))) return {};
    return fromWide(state, 5);
}

SQLHENV environment()
{
    static SQLHENV env = [] {
        SQLHENV e = SQL_NULL_HENV;
        if (!succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &e)))
            orvane::engine::fail(ErrorCode::Internal, "The ODBC driver manager could not be started.");
        SQLSetEnvAttr(e, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLSetEnvAttr(e, SQL_ATTR_CONNECTION_POOLING, reinterpret_cast<SQLPOINTER>(SQL_CP_OFF), 0);
        return e;
    }();
    return env;
}

Statement::Statement(SQLHDBC dbc, std::string secret) : secret_(std::move(secret))
{
    if (!succeeded(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt_))) {
        std::string text = maskSecret(diagnostics(SQL_HANDLE_DBC, dbc), secret_);
        orvane::engine::fail(ErrorCode::ServerError, "The data source could not start a statement: " + text);
    }
}

Statement::~Statement()
{
    if (stmt_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
}

void Statement::fail(ErrorCode code, std::string_view context) const
{
    std::string text = maskSecret(diagnostics(SQL_HANDLE_STMT, stmt_), secret_);
    orvane::engine::fail(code, std::string(context) + ": the data source answered " + (text.empty() ? "with an error" : text) + ".");
}

void Statement::check(SQLRETURN rc, std::string_view context) const
{
    if (succeeded(rc) || rc == SQL_NO_DATA) return;
    std::string state = firstState(SQL_HANDLE_STMT, stmt_);
    ErrorCode code = ErrorCode::ServerError;
    if (state == "23505" || state == "23000") code = ErrorCode::DuplicateValue;
    else if (state.rfind("08", 0) == 0) code = ErrorCode::ConnectionFailed;
    fail(code, context);
}

void Statement::prepare(const std::string& sql, std::string_view context)
{
    closeCursor();
    WideText w = toWide(sql);
    check(SQLPrepareW(stmt_, w.data(), static_cast<SQLINTEGER>(w.size())), context);
}

EncodedParam encodeParam(const Statement::Param& p)
{
    EncodedParam e;
    e.size = p.size;
    e.digits = p.digits;
    auto put = [&](const void* data, std::size_t n) {
        e.data.assign(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + n);
        e.length = static_cast<SQLLEN>(n);
    };
    const Value& v = p.value;
    switch (v.kind()) {
    case Value::Kind::Null:
        e.length = SQL_NULL_DATA;
        if (e.size == 0) e.size = 1;
        break;
    case Value::Kind::Boolean: {
        unsigned char b = v.asBoolean() ? 1 : 0;
        e.cType = SQL_C_BIT;
        put(&b, 1);
        break;
    }
    case Value::Kind::Integer: {
        SQLBIGINT n = v.asInteger();
        e.cType = SQL_C_SBIGINT;
        put(&n, sizeof n);
        break;
    }
    case Value::Kind::Currency: {
        std::int64_t s = v.asCurrency().scaled;
        char text[40];
        std::uint64_t mag = s < 0 ? 0 - static_cast<std::uint64_t>(s) : static_cast<std::uint64_t>(s);
        int n = std::snprintf(text, sizeof text, "%s%llu.%04llu", s < 0 ? "-" : "",
                              static_cast<unsigned long long>(mag / 10000), static_cast<unsigned long long>(mag % 10000));
        put(text, static_cast<std::size_t>(n));
        if (e.size == 0) e.size = 19;
        if (e.digits == 0) e.digits = 4;
        break;
    }
    case Value::Kind::Single: {
        float f = v.asSingle();
        e.cType = SQL_C_FLOAT;
        put(&f, sizeof f);
        break;
    }
    case Value::Kind::Double: {
        double d = v.asDouble();
        e.cType = SQL_C_DOUBLE;
        put(&d, sizeof d);
        break;
    }
    case Value::Kind::DateTime: {
        CivilDateTime c = splitDateTime(v.asDateTime());
        SQL_TIMESTAMP_STRUCT ts{};
        ts.year = static_cast<SQLSMALLINT>(c.year);
        ts.month = static_cast<SQLUSMALLINT>(c.month);
        ts.day = static_cast<SQLUSMALLINT>(c.day);
        ts.hour = static_cast<SQLUSMALLINT>(c.hour);
        ts.minute = static_cast<SQLUSMALLINT>(c.minute);
        ts.second = static_cast<SQLUSMALLINT>(c.second);
        if (p.sqlType == SQL_TYPE_TIME) {
            SQL_TIME_STRUCT t{ts.hour, ts.minute, ts.second};
            e.cType = SQL_C_TYPE_TIME;
            put(&t, sizeof t);
        } else if (p.sqlType == SQL_TYPE_DATE) {
            SQL_DATE_STRUCT d{ts.year, ts.month, ts.day};
            e.cType = SQL_C_TYPE_DATE;
            put(&d, sizeof d);
        } else {
            e.cType = SQL_C_TYPE_TIMESTAMP;
            put(&ts, sizeof ts);
            e.size = 19;
            e.digits = 0;
        }
        break;
    }
    case Value::Kind::Text: {
        WideText w = toWide(v.asText());
        e.cType = SQL_C_WCHAR;
        put(w.data(), w.size() * sizeof(SQLWCHAR));
        if (e.size < w.size() || e.size == 0) e.size = std::max<std::size_t>(w.size(), 1);
        break;
    }
    case Value::Kind::Bytes: {
        const Bytes& b = v.asBytes();
        e.cType = SQL_C_BINARY;
        put(b.data(), b.size());
        if (e.size < b.size() || e.size == 0) e.size = std::max<std::size_t>(b.size(), 1);
        break;
    }
    }
    return e;
}

void Statement::bind(const std::vector<Param>& params, std::string_view context)
{
    SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
    buffers_.assign(params.size(), {});
    lengths_.assign(params.size(), 0);
    for (std::size_t i = 0; i < params.size(); ++i) {
        EncodedParam e = encodeParam(params[i]);
        auto& buf = buffers_[i];
        buf = std::move(e.data);
        if (buf.empty()) buf.push_back(0);
        lengths_[i] = e.length;
        check(SQLBindParameter(stmt_, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, e.cType, params[i].sqlType, e.size,
                               e.digits, buf.data(), static_cast<SQLLEN>(buf.size()), &lengths_[i]),
              context);
    }
}

bool Statement::execute(const std::vector<Param>& params, std::string_view context)
{
    closeCursor();
    bind(params, context);
    SQLRETURN rc = SQLExecute(stmt_);
    check(rc, context);
    return rc != SQL_NO_DATA;
}

void Statement::execDirect(const std::string& sql, const std::vector<Param>& params, std::string_view context)
{
    closeCursor();
    bind(params, context);
    WideText w = toWide(sql);
    check(SQLExecDirectW(stmt_, w.data(), static_cast<SQLINTEGER>(w.size())), context);
}

void Statement::executeRows(const std::vector<Param>& params, std::size_t columns, std::size_t group,
                            std::string_view context)
{
    const std::size_t records = columns ? params.size() / columns : 0;
    if (records == 0 || records % group != 0) orvane::engine::fail(ErrorCode::Internal, std::string(context) + ": a partial group.");
    const std::size_t sets = records / group;
    // Each column's C type, the widest value and its size to bind with; a
    // column whose values need two C types is sent group by group instead.
    std::vector<EncodedParam> encoded;
    encoded.reserve(params.size());
    for (const Param& p : params) encoded.push_back(encodeParam(p));
    struct Shape {
        SQLSMALLINT cType = 0;
        std::size_t width = 0;
        SQLULEN size = 1;
        SQLSMALLINT digits = 0;
    };
    std::vector<Shape> shape(columns);
    bool mixed = false;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        Shape& c = shape[i % columns];
        const EncodedParam& e = encoded[i];
        c.size = std::max(c.size, e.size);
        c.digits = std::max(c.digits, e.digits);
        if (e.length == SQL_NULL_DATA) continue;
        if (c.cType != 0 && c.cType != e.cType) mixed = true;
        c.cType = e.cType;
        c.width = std::max(c.width, e.data.size());
    }
    // Binary values go group by group too: sqliteodbc reads every set's
    // binary lengths from the first set's.
    for (const Shape& c : shape) mixed = mixed || c.cType == SQL_C_BINARY;
    if (mixed || sets == 1) {
        for (std::size_t at = 0; at < params.size(); at += group * columns)
            execute(std::vector<Param>(params.begin() + static_cast<std::ptrdiff_t>(at),
                                       params.begin() + static_cast<std::ptrdiff_t>(at + group * columns)),
                    context);
        return;
    }
    // Column-wise arrays, as every driver that takes arrays reads them: for
    // each parameter its values of every set (8-aligned), then its lengths.
    const std::size_t markers = group * columns;
    std::vector<std::size_t> width(columns), dataAt(markers), lengthAt(markers);
    std::size_t bytes = 0;
    for (std::size_t c = 0; c < columns; ++c) {
        if (shape[c].cType == 0) shape[c].cType = SQL_C_CHAR;  // every value null
        width[c] = ((std::max<std::size_t>(shape[c].width, 1) + 7) / 8) * 8;
    }
    for (std::size_t p = 0; p < markers; ++p) {
        dataAt[p] = bytes;
        bytes += width[p % columns] * sets;
    }
    for (std::size_t p = 0; p < markers; ++p) {
        lengthAt[p] = bytes;
        bytes += sizeof(SQLLEN) * sets;
    }
    rows_.assign(bytes, 0);
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const std::size_t set = i / markers, p = i % markers, c = p % columns;
        SQLLEN length = encoded[i].length;
        std::memcpy(rows_.data() + lengthAt[p] + set * sizeof(SQLLEN), &length, sizeof length);
        if (length != SQL_NULL_DATA)
            std::memcpy(rows_.data() + dataAt[p] + set * width[c], encoded[i].data.data(), encoded[i].data.size());
    }
    closeCursor();
    auto bindSet = [&](std::size_t set) {
        SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
        for (std::size_t p = 0; p < markers; ++p) {
            const std::size_t c = p % columns;
            check(SQLBindParameter(stmt_, static_cast<SQLUSMALLINT>(p + 1), SQL_PARAM_INPUT, shape[c].cType, params[p].sqlType,
                                   shape[c].size, shape[c].digits, rows_.data() + dataAt[p] + set * width[c],
                                   static_cast<SQLLEN>(width[c]),
                                   reinterpret_cast<SQLLEN*>(rows_.data() + lengthAt[p] + set * sizeof(SQLLEN))),
                  context);
        }
    };
    auto reset = [&] {
        SQLSetStmtAttr(stmt_, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
        SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
    };
    try {
        bindSet(0);
        if (succeeded(SQLSetStmtAttr(stmt_, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(sets), 0))) {
            check(SQLExecute(stmt_), context);
        } else {
            for (std::size_t set = 0; set < sets; ++set) {
                if (set) bindSet(set);
                check(SQLExecute(stmt_), context);
            }
        }
    } catch (...) {
        reset();
        throw;
    }
    reset();
}

bool Statement::fetch(std::string_view context)
{
    SQLRETURN rc = SQLFetch(stmt_);
    if (rc == SQL_NO_DATA) return false;
    check(rc, context);
    return true;
}

void Statement::closeCursor() { SQLFreeStmt(stmt_, SQL_CLOSE); }

SQLLEN Statement::rowCount() const
{
    SQLLEN n = 0;
    SQLRowCount(stmt_, &n);
    return n;
}

namespace {

// Reads a column's data in pieces (SQLGetData) until it is whole; false for NULL.
bool readPieces(Statement& s, int col, SQLSMALLINT cType, std::size_t unit, std::vector<unsigned char>& out,
                std::string_view context)
{
    out.clear();
    unsigned char piece[8192];
    const std::size_t terminator = cType == SQL_C_BINARY ? 0 : unit;
    for (;;) {
        SQLLEN ind = 0;
        SQLRETURN rc = SQLGetData(s.handle(), static_cast<SQLUSMALLINT>(col), cType, piece, sizeof piece, &ind);
        if (rc == SQL_NO_DATA) break;
        s.check(rc, context);
        if (ind == SQL_NULL_DATA) return false;
        std::size_t room = sizeof piece - terminator;
        room -= room % unit;
        std::size_t got = (ind == SQL_NO_TOTAL || static_cast<std::size_t>(ind) > room) ? room : static_cast<std::size_t>(ind);
        out.insert(out.end(), piece, piece + got);
        if (rc == SQL_SUCCESS) break;
    }
    return true;
}

int digitsAt(std::string_view s, std::size_t at, std::size_t n)
{
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (i >= s.size() || s[i] < '0' || s[i] > '9') return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

// "YYYY-MM-DD", "HH:MM:SS" or both, as servers write them; fractions of a
// second are dropped.
std::optional<DateTime> parseSqlDateTime(std::string_view s)
{
    CivilDateTime c;
    std::size_t at = 0;
    if (s.size() >= 10 && s[4] == '-' && s[7] == '-') {
        c.year = digitsAt(s, 0, 4);
        c.month = digitsAt(s, 5, 2);
        c.day = digitsAt(s, 8, 2);
        if (c.year < 0 || c.month < 0 || c.day < 0 || !validDate(c.year, c.month, c.day)) return std::nullopt;
        at = 10;
        while (at < s.size() && (s[at] == ' ' || s[at] == 'T')) ++at;
    }
    if (at + 8 <= s.size() && s[at + 2] == ':' && s[at + 5] == ':') {
        c.hour = digitsAt(s, at, 2);
        c.minute = digitsAt(s, at + 3, 2);
        c.second = digitsAt(s, at + 6, 2);
        if (c.hour < 0 || c.hour > 23 || c.minute < 0 || c.minute > 59 || c.second < 0 || c.second > 59)
            return std::nullopt;
    } else if (at == 0) {
        return std::nullopt;
    }
    return makeDateTime(c);
}

} // namespace

std::string Statement::getText(int col, std::string_view context)
{
    std::vector<unsigned char> raw;
    if (!readPieces(*this, col, SQL_C_WCHAR, sizeof(SQLWCHAR), raw, context)) return {};
    return fromWide(reinterpret_cast<const SQLWCHAR*>(raw.data()), raw.size() / sizeof(SQLWCHAR));
}

long long Statement::getInteger(int col, std::string_view context, long long ifNull)
{
    SQLBIGINT n = 0;
    SQLLEN ind = 0;
    check(SQLGetData(stmt_, static_cast<SQLUSMALLINT>(col), SQL_C_SBIGINT, &n, sizeof n, &ind), context);
    return ind == SQL_NULL_DATA ? ifNull : n;
}

Value Statement::get(int col, int typeCode, std::string_view context)
{
    auto fixed = [&](SQLSMALLINT cType, void* data, SQLLEN size) {
        SQLLEN ind = 0;
        check(SQLGetData(stmt_, static_cast<SQLUSMALLINT>(col), cType, data, size, &ind), context);
        return ind != SQL_NULL_DATA;
    };
    switch (typeCode) {
    case type::Byte:
    case type::Integer:
    case type::Long:
    case type::BigInt: {
        SQLBIGINT n = 0;
        return fixed(SQL_C_SBIGINT, &n, sizeof n) ? Value::integer(n) : Value();
    }
    case type::Single: {
        float f = 0;
        return fixed(SQL_C_FLOAT, &f, sizeof f) ? Value::single(f) : Value();
    }
    case type::Double: {
        double d = 0;
        return fixed(SQL_C_DOUBLE, &d, sizeof d) ? Value::real(d) : Value();
    }
    case type::Binary:
    case type::FixedBinary: {
        std::vector<unsigned char> raw;
        if (!readPieces(*this, col, SQL_C_BINARY, 1, raw, context)) return {};
        return Value::bytes(Bytes(raw.begin(), raw.end()));
    }
    default: break;
    }
    std::vector<unsigned char> raw;
    if (!readPieces(*this, col, SQL_C_WCHAR, sizeof(SQLWCHAR), raw, context)) return {};
    return valueFromText(fromWide(reinterpret_cast<const SQLWCHAR*>(raw.data()), raw.size() / sizeof(SQLWCHAR)), typeCode,
                         context);
}

Value valueFromText(std::string text, int typeCode, std::string_view context)
{
    switch (typeCode) {
    case type::Boolean: {
        char c = text.empty() ? '0' : text[0];
        return Value::boolean(c == '1' || c == 't' || c == 'T' || c == 'y' || c == 'Y' || c == '-');
    }
    case type::Currency: {
        // Exact: the decimal text, rounded half away from zero to four places.
        bool negative = !text.empty() && text[0] == '-';
        std::int64_t whole = 0, frac = 0;
        int places = 0, next = 0;
        bool point = false;
        for (char c : text) {
            if (c == '.') { point = true; continue; }
            if (c < '0' || c > '9') continue;
            if (!point) {
                whole = whole * 10 + (c - '0');
                if (whole > INT64_MAX / 10000 - 1)
                    orvane::engine::fail(ErrorCode::NumericOverflow, std::string(context) + ": the value " + text +
                                                                         " is too large for a Currency field.");
            }
            else if (places < 4) { frac = frac * 10 + (c - '0'); ++places; }
            else if (places == 4) { next = c - '0'; ++places; }
        }
        while (places < 4) { frac *= 10; ++places; }
        std::int64_t scaled = whole * 10000 + frac + (next >= 5 ? 1 : 0);
        return Value::currency(Currency{negative ? -scaled : scaled});
    }
    case type::DateTime:
        if (auto d = parseSqlDateTime(text)) return Value::dateTime(*d);
        orvane::engine::fail(ErrorCode::TypeConversion, std::string(context) + ": the data source gave the date " +
                                                            quote(text) + ", which Orvane cannot read.");
    default: return Value::text(std::move(text));
    }
}

} // namespace orvane::engine::odbc
