// The judge of the Paradox tests: pxlib reads a table (in the program
// px_judge), and its fields and values come back in a canonical text that
// the tests compare with what Orvane reads.
#pragma once

#include <string>
#include <vector>

namespace paradox_test {

struct JudgedField {
    std::string name;  // in UTF-8
    int type = 0;      // the descriptor's type byte
    int size = 0;
};

struct JudgedTable {
    std::vector<JudgedField> fields;
    int codePage = 0;                       // the header's, 0 when it names none
    std::vector<std::vector<std::string>> records;  // canonical values, see canonical() in the tests
    std::string error;                      // pxlib's complaint, when it could not read the table
    bool blobsUnjudged = false;             // pxlib failed on the .MB file: blob values are not judged
    // The primary index, when one was given: (data block, records, level) of each entry pxlib read.
    std::vector<std::vector<int>> indexEntries;
    std::string indexError;
    std::vector<int> types() const
    {
        std::vector<int> out;
        for (const auto& f : fields) out.push_back(f.type);
        return out;
    }
};

// Reads `dbPath` (and `mbPath` when not empty) with pxlib; in the tests
// through the program px_judge, which this runs and reads. Text and memo
// values are decoded from `codePage` to UTF-8 with iconv here, because pxlib
// cannot when a header names no code page.
JudgedTable judgeTable(const std::string& dbPath, const std::string& mbPath, int codePage,
                       const std::string& pxPath = {});

} // namespace paradox_test
