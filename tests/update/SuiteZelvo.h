#pragma once
// The shared setup of the update suites that work on one embedded database of the maker's
// generic edition "ZELVO": made before the suite's first test and dropped after its last. Each
// suite's SetUp checks t_->valid() before it uses the database.
#include "platform/data/SqlDatabase.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

namespace kvtest {

class SuiteZelvo : public ::testing::Test {
protected:
    static void SetUpTestSuite() { t_ = new TestDatabase("ZELVO"); }
    static void TearDownTestSuite() {
        delete t_;
        t_ = nullptr;
    }
    static kv::SqlDatabase& db() { return t_->db(); }

    static inline TestDatabase* t_ = nullptr;
};

} // namespace kvtest
