// The read-ahead's threads: each claims the next part of the key order and
// reads it on its own connection, page by page.
#include "engine/odbc/read_ahead.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace orvane::engine::odbc {
namespace {

// Beyond this many bytes of values waiting for the caller, the threads wait.
constexpr std::size_t bufferBudget = 64u << 20;

std::size_t bytesOf(const Record& r)
{
    std::size_t n = sizeof(Record) + r.key.size();
    for (const Value& v : r.values) {
        n += sizeof(Value);
        if (v.kind() == Value::Kind::Text) n += v.asText().size();
        else if (v.kind() == Value::Kind::Bytes) n += v.asBytes().size();
    }
    return n;
}

bool isInteger(int type) { return type == type::Byte || type == type::Integer || type == type::Long || type == type::BigInt; }

} // namespace

ReadAhead::ReadAhead(const Connection& c, const KeyedTable& table, std::vector<Value> after, int pageRows, int workers,
                     std::int64_t span)
    : connect_(c.connectString()), table_(table), pageRows_(pageRows), window_(static_cast<std::size_t>(workers) + 2),
      nextAfter_(std::move(after))
{
    const Column& first = table_.columns[static_cast<std::size_t>(table_.key[0])];
    if (isInteger(first.def.type) && (*nextAfter_)[0].kind() == Value::Kind::Integer) {
        PageReader probe(c, table_);
        auto largest = probe.largestFirst();
        bySpan_ = true;
        if (largest && largest->kind() == Value::Kind::Integer) {
            largest_ = largest->asInteger();
            nextLow_ = (*nextAfter_)[0].asInteger();
            span_ = std::max<std::int64_t>(1, span);
        } else {
            ended_ = true;  // the table was emptied meanwhile
        }
    }
    live_ = workers;
    for (int i = 0; i < workers; ++i) {
        try {
            threads_.emplace_back([this] { work(); });
        } catch (...) {
            // A thread that cannot start claims nothing; the others read.
            std::lock_guard lock(mutex_);
            live_ -= workers - i;
            break;
        }
    }
}

ReadAhead::~ReadAhead()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    for (auto& t : threads_) t.join();
}

void ReadAhead::work()
{
    std::shared_ptr<Connection> c;
    std::unique_ptr<PageReader> reader;
    try {
        // psqlODBC sets the process's locale (LC_CTYPE) while it connects,
        // which threads must not do at once: the threads connect in turn.
        std::lock_guard connecting(connecting_);
        c = Connection::open(connect_, nullptr);
        reader = std::make_unique<PageReader>(*c, table_);
    } catch (...) {
        // The server may refuse more connections: the others read without this one.
        reader.reset();
    }
    std::unique_lock lock(mutex_);
    Claim claimed;
    try {
        while (reader && claim(lock, *reader, claimed)) {
            read(lock, *reader, claimed);
            claimed.part = nullptr;  // the caller may take it from now on
        }
    } catch (...) {
        // Out of memory while claiming: the caller gets the failure with the part.
        if (!lock.owns_lock()) lock.lock();
        failed_ = true;
        if (claimed.part) {
            claimed.part->error = std::current_exception();
            claimed.part->done = true;
        }
    }
    --live_;
    changed_.notify_all();
    lock.unlock();
    reader.reset();  // its statements before their connection
}

bool ReadAhead::claim(std::unique_lock<std::mutex>& lock, PageReader& reader, Claim& out)
{
    out = Claim{};
    changed_.wait(lock, [&] {
        return stop_ || failed_ || ended_ || (!claiming_ && parts_.size() < window_ && buffered_ < bufferBudget);
    });
    if (stop_ || failed_ || ended_) return false;
    parts_.emplace_back();
    out.part = &parts_.back();  // a deque's elements stay in place while others come and go
    if (bySpan_) {
        out.bySpan = true;
        if (nextAfter_) out.after = std::exchange(nextAfter_, std::nullopt);
        else out.low = nextLow_;
        const std::uint64_t room = nextLow_ >= largest_ ? 0 : static_cast<std::uint64_t>(largest_) - static_cast<std::uint64_t>(nextLow_);
        out.high = room <= static_cast<std::uint64_t>(span_) ? largest_ : nextLow_ + span_;
        nextLow_ = out.high;
        if (out.high == largest_) ended_ = out.last = true;
        return true;
    }
    out.after = nextAfter_;
    claiming_ = true;
    lock.unlock();
    std::exception_ptr error;
    try {
        out.upTo = reader.keyAt(*out.after, pageRows_ - 1);
    } catch (...) {
        error = std::current_exception();
    }
    lock.lock();
    claiming_ = false;
    changed_.notify_all();
    if (error) {
        out.part->error = error;
        out.part->done = true;
        failed_ = true;
        return false;
    }
    if (out.upTo) nextAfter_ = out.upTo;
    else ended_ = out.last = true;
    return true;
}

void ReadAhead::read(std::unique_lock<std::mutex>& lock, PageReader& reader, const Claim& claim)
{
    std::size_t total = 0;
    std::exception_ptr error;
    lock.unlock();
    try {
        std::optional<PageReader::Condition> span;
        if (claim.bySpan) {
            const Column& first = table_.columns[static_cast<std::size_t>(table_.key[0])];
            auto param = [&](std::int64_t v) { return Statement::Param{Value::integer(v), first.sqlType, first.size, first.digits}; };
            span.emplace();
            if (claim.low) {
                span->sql = table_.keyNames[0] + " > ? AND ";
                span->params.push_back(param(*claim.low));
            }
            span->sql += table_.keyNames[0] + " <= ?";
            span->params.push_back(param(claim.high));
        }
        std::optional<std::vector<Value>> after = claim.after;
        // A part bounded by a key is one read; the others go page by page.
        for (;;) {
            Page page;
            std::size_t n = reader.read(after ? &*after : nullptr, claim.upTo ? &*claim.upTo : nullptr, claim.upTo ? 0 : pageRows_,
                                        [&](Record& r) {
                                            page.bytes += bytesOf(r);
                                            page.records.push_back(std::move(r));
                                            return !stop_.load(std::memory_order_relaxed);
                                        },
                                        span ? &*span : nullptr);
            total += n;
            if (reader.stopped()) break;
            const bool full = !claim.upTo && n >= static_cast<std::size_t>(pageRows_);
            lock.lock();
            deliver(lock, claim.part, std::move(page));
            if (!claim.bySpan && claim.last && full) lastFull_ = true;
            lock.unlock();
            if (!claim.bySpan || !full || stop_) break;
            after = reader.lastKey();
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (!lock.owns_lock()) lock.lock();
    claim.part->error = error;
    claim.part->done = true;
    failed_ = failed_ || error;
    if (claim.bySpan && !error) {
        // Aim at about a page of records per part, changing the span by at most eight times at once.
        const double factor = std::clamp(static_cast<double>(pageRows_) / static_cast<double>(std::max<std::size_t>(total, 1)), 0.125, 8.0);
        const double next = static_cast<double>(span_) * factor;
        span_ = next >= 9.2e18 ? std::numeric_limits<std::int64_t>::max() : std::max<std::int64_t>(1, static_cast<std::int64_t>(next));
    }
    changed_.notify_all();
}

void ReadAhead::deliver(std::unique_lock<std::mutex>& lock, Part* part, Page page)
{
    // The part the caller is at never waits, so the caller always has something to take.
    changed_.wait(lock, [&] { return stop_ || &parts_.front() == part || buffered_ < bufferBudget; });
    if (stop_) return;
    buffered_ += page.bytes;
    part->pages.push_back(std::move(page));
    changed_.notify_all();
}

std::vector<Record>* ReadAhead::next()
{
    current_.clear();
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] {
            return parts_.empty() ? (ended_ || failed_ || live_ == 0) : (!parts_.front().pages.empty() || parts_.front().done);
        });
        if (parts_.empty()) {
            // A part of spans ends at the largest value the start saw; threads
            // that all ended early (no connection) leave the rest.
            more_ = !failed_ && (bySpan_ || lastFull_ || !ended_);
            return nullptr;
        }
        Part& front = parts_.front();
        if (!front.pages.empty()) {
            Page page = std::move(front.pages.front());
            front.pages.pop_front();
            buffered_ -= page.bytes;
            changed_.notify_all();
            current_ = std::move(page.records);
            return &current_;
        }
        std::exception_ptr error = front.error;
        parts_.pop_front();
        changed_.notify_all();
        if (error) std::rethrow_exception(error);
    }
}

} // namespace orvane::engine::odbc
