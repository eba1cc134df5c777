#pragma once
#include <optional>

#include <nlohmann/json.hpp>

#include "foundation/YYTableBase.h"

// A sample table "test" (id INTEGER PRIMARY KEY, name TEXT, sex TEXT).
class YYTableTest : public YYTableBase {
public:
    static constexpr const char* kSampleName = "Lily";
    static constexpr const char* kSampleSex = "female";

    bool dropTable();
    bool createTable();
    // Inserts one row of the sample name and sex.
    bool insertSomething();
    std::optional<nlohmann::json> queryAll();
    // Creates the table, reads it, inserts the sample row three times and reads it again.
    void test();
};
