#pragma once

#include <string>
#include <vector>

namespace Tests {

/// The program's own migration scripts by their resource names, in name order.
inline const std::vector<std::string> kMigrationScriptNames{
    "Brastoke.Migrations.00001_kel_InitSchema.sql",
    "Brastoke.Migrations.00002_kel_create_masterdatatable.sql",
    "Brastoke.Migrations.99999_data_TEST.sql",
    "Brastoke.Migrations.StoredProcedures.MasterDataCreate.sql",
    "Brastoke.Migrations.StoredProcedures.SchemaCreate.sql",
    "Brastoke.Migrations.StoredProcedures.SchemaDefinitionCreate.sql",
    "Brastoke.Migrations.StoredProcedures.schema_get.sql",
};

}  // namespace Tests
