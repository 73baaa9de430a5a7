// Reading ahead of a scan: the records of a keyed table after a key, read
// by a few threads, each on a connection of its own to the same data
// source, while the scan's caller visits what was read before. The driver's
// work (copying each value out of the server's result and converting it)
// and the server's are most of a scan's time, and they now run side by side.
//
// The key order is cut into parts that the threads claim in turn and read
// with queries of at most a page of records each, as the scan reads page by
// page:
// - where the key's first column is an integer, a part is a span of its
//   values (so claiming one asks the server nothing), read page by page in
//   key order; the span widens where parts come back with few records and
//   narrows where they come back with many. The parts end at the largest
//   value the column held when the read-ahead began.
// - otherwise, a part is one page: the records beyond the key where the part
//   before ends and up to the key a page's worth of records on, which the
//   claiming thread asks the server for first.
// So every record the table holds throughout the scan is visited once, in
// key order, and each page is what the server held when it was read, as
// when one connection reads page by page. Records beyond the last part are
// left to the caller, which reads on page by page from the last record it
// visited (more()).
//
// Threads wait for the caller when a few parts are claimed ahead of it or
// 64 MB of values wait for it; the part the caller is at always goes on. A
// failure comes to the caller where its part begins to fail, after the
// records read before it. The destructor stops the threads, waits for them
// and closes their connections: a scan that stops early leaves nothing
// behind. Where no connection can be opened (a server at its limit of
// connections) the read-ahead reads nothing and the caller goes on alone.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "engine/odbc/keyed_pages.h"

namespace orvane::engine::odbc {

class ReadAhead {
public:
    // The records of `table` beyond the record of key `after`, in pages of
    // `pageRows` records, read on `workers` connections opened with the
    // connect string of `c`. `span`: about how many values of an integer
    // first key column a page covers, to begin with (at least 1). `c`
    // answers the largest value of that column, at the start.
    ReadAhead(const Connection& c, const KeyedTable& table, std::vector<Value> after, int pageRows, int workers,
              std::int64_t span);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next records in key order (a page or less); null when the
    // read-ahead has read all it will. Throws the failure of a read when the
    // caller reaches it.
    std::vector<Record>* next();
    // After next() gave null: whether records may follow, to be read page by
    // page after the last record visited.
    bool more() const { return more_; }

private:
    struct Page {
        std::vector<Record> records;
        std::size_t bytes = 0;
    };
    struct Part {
        std::deque<Page> pages;  // read and not yet taken
        bool done = false;
        std::exception_ptr error;
    };
    // What a thread reads: the records beyond `after` (when given), up to
    // `upTo` (when given), with the first key column in (low, high] when `bySpan`.
    struct Claim {
        Part* part = nullptr;
        std::optional<std::vector<Value>> after, upTo;
        bool bySpan = false;
        std::optional<std::int64_t> low;  // none: from `after` on
        std::int64_t high = 0;
        bool last = false;  // the last part
    };
    void work();
    // Waits for the next part to claim and claims it; false when there is none.
    bool claim(std::unique_lock<std::mutex>& lock, PageReader& reader, Claim& out);
    void read(std::unique_lock<std::mutex>& lock, PageReader& reader, const Claim& claim);
    // Hands a page to the caller, waiting while too much waits for it.
    void deliver(std::unique_lock<std::mutex>& lock, Part* part, Page page);

    const std::string connect_;
    const KeyedTable table_;
    const int pageRows_;
    const std::size_t window_;

    std::mutex connecting_;  // one thread connects at a time
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Part> parts_;         // claimed and not yet taken, in key order
    std::size_t buffered_ = 0;       // bytes of the pages waiting for the caller
    std::optional<std::vector<Value>> nextAfter_;  // where the next part begins (the first one after the caller's key)
    bool bySpan_ = false;
    std::int64_t nextLow_ = 0, span_ = 1, largest_ = 0;
    bool claiming_ = false;          // a thread asks where the next part ends
    bool lastFull_ = false;          // the last part, one page, came back full
    bool ended_ = false;             // the last part is claimed
    bool failed_ = false;            // a read failed: nothing more is claimed
    std::atomic<bool> stop_ = false; // the destructor runs
    int live_ = 0;                   // threads that may still claim parts
    bool more_ = false;
    std::vector<Record> current_;    // the page the caller visits
    std::vector<std::thread> threads_;
};

} // namespace orvane::engine::odbc
