// Dispatch of the reader process's requests to JetFile and its cursors.
#include "engine/jet/reader/reader_server.h"

#include <algorithm>
#include <csignal>
#include <map>
#include <memory>
#include <new>
#include <sys/prctl.h>
#include <sys/resource.h>

#include "engine/error.h"
#include "engine/jet/reader/jet_file.h"
#include "engine/jet/wire.h"

namespace orvane::engine::jet {

class ReaderSession {
public:
    std::unique_ptr<JetFile> file;
    std::map<std::uint32_t, std::unique_ptr<JetCursor>> cursors;
    std::uint32_t nextCursor = 1;

    JetFile& open()
    {
        if (!file) fail(ErrorCode::DatabaseClosed, "No Access file is open in the reader.");
        return *file;
    }
    JetCursor& cursor(std::uint32_t id)
    {
        auto it = cursors.find(id);
        if (it == cursors.end()) fail(ErrorCode::InvalidArgument, "The reader has no cursor " + std::to_string(id) + ".");
        return *it->second;
    }
};

namespace {

// Batches are capped so that one answer stays well within the message
// limit; the first record always travels, whatever its size.
constexpr std::size_t maxBatch = 4096;
constexpr std::size_t maxBatchBytes = 32u * 1024u * 1024u;

void writeRecords(wire::Writer& out, const std::vector<Record>& records)
{
    out.u32(static_cast<std::uint32_t>(records.size()));
    for (const auto& r : records) {
        out.str(r.key);
        for (const auto& v : r.values) out.value(v);
    }
}

void handle(ReaderSession& s, wire::Reader& in, wire::Writer& out)
{
    using wire::Op;
    const auto op = static_cast<Op>(in.u8());
    switch (op) {
    case Op::Open: {
        std::string path = in.str();
        s.cursors.clear();
        s.file.reset();
        s.file = std::make_unique<JetFile>(path);
        out.u32(s.file->jetVersion());
        out.u32(s.file->codePage());
        return;
    }
    case Op::Tables: {
        auto tables = s.open().tables();
        out.u32(static_cast<std::uint32_t>(tables.size()));
        for (const auto& t : tables) {
            out.str(t.name);
            out.u8(t.system ? 1 : 0);
        }
        return;
    }
    case Op::Fields: {
        auto fields = s.open().fields(in.str());
        out.u32(static_cast<std::uint32_t>(fields.size()));
        for (const auto& f : fields) out.field(f);
        return;
    }
    case Op::Indexes: {
        auto indexes = s.open().indexes(in.str());
        out.u32(static_cast<std::uint32_t>(indexes.size()));
        for (const auto& i : indexes) out.index(i);
        return;
    }
    case Op::ValueFields: {
        std::string table = in.str();
        auto fields = s.open().valueFields(table, in.str());
        out.u32(static_cast<std::uint32_t>(fields.size()));
        for (const auto& f : fields) out.field(f);
        return;
    }
    case Op::OpenCursor:
    case Op::OpenValues: {
        std::string table = in.str();
        auto cursor = op == Op::OpenCursor ? s.open().openCursor(table) : s.open().openValues(table, in.str());
        std::uint32_t id = s.nextCursor++;
        out.u32(id);
        out.u32(static_cast<std::uint32_t>(cursor->fields().size()));
        for (const auto& f : cursor->fields()) out.field(f);
        s.cursors.emplace(id, std::move(cursor));
        return;
    }
    case Op::Read: {
        JetCursor& c = s.cursor(in.u32());
        auto mode = static_cast<wire::ReadMode>(in.u8());
        std::string key = in.str();
        std::size_t limit = std::clamp<std::size_t>(in.u32(), 1, maxBatch);
        std::size_t budget = std::clamp<std::size_t>(in.u32(), 1, maxBatchBytes);
        std::vector<Record> records;
        switch (mode) {
        case wire::ReadMode::First: records = c.first(limit, budget); break;
        case wire::ReadMode::Last: records = c.last(limit, budget); break;
        case wire::ReadMode::After: records = c.after(key, limit, budget); break;
        case wire::ReadMode::Before: records = c.before(key, limit, budget); break;
        case wire::ReadMode::Key:
            if (auto r = c.atKey(key)) records.push_back(std::move(*r));
            break;
        default: fail(ErrorCode::InvalidArgument, "Unknown read mode.");
        }
        writeRecords(out, records);
        // Tells a scan that the table ends here, sparing it one more request.
        out.u8(records.empty() || mode == wire::ReadMode::Key || c.exhausted() ? 1 : 0);
        return;
    }
    case Op::CloseCursor: s.cursors.erase(in.u32()); return;
    }
    fail(ErrorCode::InvalidArgument, "Unknown request to the Access file reader.");
}

} // namespace

std::string answer(ReaderSession& session, const std::string& request)
{
    wire::Writer out;
    out.u8(static_cast<std::uint8_t>(wire::Status::Ok));
    auto failed = [&](ErrorCode code, const std::string& text) {
        out = wire::Writer();
        out.u8(static_cast<std::uint8_t>(wire::Status::Failed));
        out.i32(static_cast<int>(code));
        out.str(text);
    };
    try {
        wire::Reader in(request);
        handle(session, in, out);
        if (out.size() > wire::maxMessage)
            failed(ErrorCode::ValueDoesNotFit, "A record of the Access file is too large to be read.");
    } catch (const Error& e) {
        failed(e.code(), e.text());
    } catch (const std::bad_alloc&) {
        failed(ErrorCode::DatabaseDamaged, "The Access file asks for more memory than it can hold; it is damaged.");
    } catch (const std::exception& e) {
        failed(ErrorCode::Internal, std::string("The Access file reader failed: ") + e.what());
    }
    return out.take();
}

void serve(int fd)
{
    ReaderSession session;
    std::string request;
    while (wire::readMessage(fd, request) == wire::Received::Message)
        if (!wire::writeMessage(fd, answer(session, request))) return;
}

void serveInThisProcess(int fd)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    std::signal(SIGPIPE, SIG_IGN);
    serve(fd);
}

} // namespace orvane::engine::jet
