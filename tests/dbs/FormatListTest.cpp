/*
 * Pins the settings that the application's own set of export components gives its database
 * writers. Each writer is fetched by its format key and cast to its concrete class, so a key bound
 * to another class fails at the null check before a member is touched. Nothing is exported here; a
 * changed default shows as a failed comparison of one setting.
 */
#include "DbsSupport.h"
#include "app/core/ExportFormats.h"
#include "export/formats/Tarvex2BDE.h"
#include "export/formats/Tarvex2DBF.h"
#include "export/formats/Tarvex2SPSS.h"
#include "export/formats/Tarvex2SQL.h"

#include <gtest/gtest.h>

using namespace velquin;

namespace {

TEST(FormatList, DatabaseEntriesAndTheirSettings) {
    TResultTable table;
    TExportComponents c(table);
    auto* dbf = dynamic_cast<TTarvexToDBF*>(&c["dbf"]);
    ASSERT_NE(dbf, nullptr);
    EXPECT_EQ(dbf->DBFVersion, dBase3);
    EXPECT_EQ(dbf->FileName, "export/Export.DBF");

    auto* bde = dynamic_cast<TTarvexToBDE*>(&c["paradox"]);
    ASSERT_NE(bde, nullptr);
    EXPECT_EQ(bde->TableType, ttParadox);
    EXPECT_EQ(bde->FileName, "export/Export");

    ASSERT_NE(dynamic_cast<TTarvexToSPSS*>(&c["sav"]), nullptr);
    EXPECT_EQ(c["sav"].FileName, "export/Export.SAV");

    auto* sql = dynamic_cast<TTarvexToSQL*>(&c["sql"]);
    ASSERT_NE(sql, nullptr);
    EXPECT_EQ(sql->Name, "SQL");
    EXPECT_FALSE(sql->AddCreateTable);
    EXPECT_EQ(sql->CommitTerm, "COMMIT;");
    EXPECT_EQ(sql->SQLQuote, '"');
    EXPECT_EQ(sql->SQLTerm, ";");
    EXPECT_EQ(sql->SQLTypes.ftString, "CHAR(%d)");
    EXPECT_EQ(sql->SQLTypes.ftCurrency, "MONEY");
    EXPECT_TRUE(sql->TableName.empty());
    EXPECT_EQ(sql->BatchRecCount, INT_MAX);
}

} // namespace
