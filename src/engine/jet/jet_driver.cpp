// The Jet driver's entry points.
#include "engine/jet/jet_driver.h"

#include <algorithm>
#include <string_view>

#include "engine/error.h"
#include "engine/jet/jet_database.h"
#include "engine/jet/jet_rowset.h"
#include "engine/jet/reader_client.h"

namespace orvane::engine::jet {

namespace {

constexpr std::string_view jetSignatures[] = {"Standard Jet DB", "Standard ACE DB"};

// The signature that begins at offset 4, if any.
std::string_view signatureOf(std::span<const std::uint8_t> h)
{
    for (std::string_view sig : jetSignatures)
        if (h.size() >= 4 + sig.size() && std::equal(sig.begin(), sig.end(), h.begin() + 4)) return sig;
    return {};
}

} // namespace

bool hasJetSignature(std::span<const std::uint8_t> h) { return !signatureOf(h).empty(); }

bool isJetHeader(std::span<const std::uint8_t> h)
{
    std::string_view sig = signatureOf(h);
    // The signature and its terminating zero, on a page of type 0.
    return !sig.empty() && h[0] == 0 && h.size() >= 4 + sig.size() + 1 && h[4 + sig.size()] == 0;
}

const DriverDescription& description()
{
    static constexpr FormatDescription formats[] = {
        {"Access", "", "Access files", Location::File, "DB is a database file."},
    };
    static const DriverDescription d{
        .name = "jet", .formats = formats, .can = {.compact = Compaction::ByCopy}, .names = {}};
    return d;
}

namespace {

class JetDriver : public Driver {
public:
    const DriverDescription& description() const override { return jet::description(); }
    bool recognisesHeader(std::span<const std::uint8_t> header) const override { return isJetHeader(header); }

    std::unique_ptr<Database> open(const OpenRequest& r) override
    {
        auto reader = ReaderClient::start(r.name, r.settings);
        return std::make_unique<JetDatabase>(std::move(reader), r.name);
    }

    std::unique_ptr<RowSet> openRows(const OpenRequest& r, const std::string& table) override
    {
        // Opening the cursor follows at once, so the Open's answer rides with it.
        auto reader = ReaderClient::start(r.name, r.settings, false);
        return JetRowSet::open(std::move(reader), table);
    }

    RepairSummary repair(const OpenRequest& r) override
    {
        fail(ErrorCode::NotSupported, "Repairing " + quote(r.name) +
                                          " is not supported: it is an Access file written by the Jet engine, which "
                                          "Orvane reads but never changes. Compact it into a new Orvane database "
                                          "instead; every record that can be read is carried into the copy.");
    }
};

} // namespace

std::unique_ptr<Driver> makeDriver() { return std::make_unique<JetDriver>(); }

} // namespace orvane::engine::jet
