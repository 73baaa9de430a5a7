// Small helpers of the schema descriptions.
#include "engine/schema.h"

#include "engine/value.h"

namespace orvane::engine {

bool FieldDef::isCounter() const { return (attributes & attr::Counter) != 0; }

std::string IndexDef::fieldText() const
{
    std::string s;
    for (const auto& f : fields) {
        if (!s.empty()) s += ';';
        s += f.descending ? '-' : '+';
        s += f.name;
    }
    return s;
}

} // namespace orvane::engine
