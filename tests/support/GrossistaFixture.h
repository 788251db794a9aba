#pragma once
// The wholesaler's side of an update test: a fresh "BRENTI" program folder whose data module
// downloads, as customer "C001", from a loopback server publishing `cartella` + "/server".
//
//     ASSERT_TRUE(kvtest::PreparaGrossista(dir_.path(), t_, server_, kvtest::TabelleGrossista::Si));
#include "tests/support/HttpServer.h"
#include "tests/support/TestDatabase.h"
#include <QString>
#include <gtest/gtest.h>
#include <memory>

namespace kvtest {

// Si: also the wholesaler's brand, discount and price-list tables, and the customer's list "L1".
enum class TabelleGrossista { No, Si };

// Fills `t` and `server`; fails (with the reason) when the folder or a table cannot be made.
::testing::AssertionResult PreparaGrossista(const QString& cartella, std::unique_ptr<TestDatabase>& t,
                                            std::unique_ptr<kv::test::HttpServer>& server, TabelleGrossista tabelle);

} // namespace kvtest
