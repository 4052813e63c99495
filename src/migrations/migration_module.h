#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/// One script embedded in a migration module: its resource name and its bytes as stored (a UTF-8
/// byte-order mark included).
struct VeltraneMigrationScript {
  const char* name;
  const unsigned char* bytes;
  size_t size;
};

/// Lists a module's scripts and stores their number in *count. A migration module (a shared library
/// named "*.Migrations.so") exports one such function under the name VELTRANE_MIGRATION_SCRIPTS_SYMBOL.
typedef const struct VeltraneMigrationScript* (*VeltraneMigrationScriptsFunction)(size_t* count);

#define VELTRANE_MIGRATION_SCRIPTS_SYMBOL "VeltraneMigrationScripts"

/// The scripts of the executable's own module, "Brastoke.Migrations".
const struct VeltraneMigrationScript* BrastokeMigrationsScripts(size_t* count);

#ifdef __cplusplus
}
#endif
