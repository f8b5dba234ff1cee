/* A stand-in for "sqlite3.dll" in the Wine tests, built by the same compiler: the three calls
 * the player makes, with SQLite's C calling convention. A connection keeps the file name it was
 * opened with; every statement answers one row of two columns, "file" and "sql", the bytes the
 * player passed, so the test sees which encoding (UTF-8) arrived. A file name that starts with
 * "missing" fails to open, as a file SQLite cannot open does. */
#include <stdlib.h>
#include <string.h>

typedef int (*row_callback)(void *data, int n, char **values, char **names);

struct standin {
  char *file;
};

__declspec(dllexport) int sqlite3_open(const char *file, struct standin **db) {
  *db = NULL;
  if (strncmp(file, "missing", 7) == 0 || strstr(file, "/missing") || strstr(file, "\\missing")) return 14;
  *db = calloc(1, sizeof **db);
  (*db)->file = strdup(file);
  return 0;
}

__declspec(dllexport) int sqlite3_exec(struct standin *db, const char *sql, row_callback callback, void *data,
                                       char **error) {
  char *names[2] = {"file", "sql"};
  char *values[2];
  if (error) *error = NULL;
  if (!db) return 21;
  values[0] = db->file;
  values[1] = (char *)sql;
  if (callback && callback(data, 2, values, names) != 0) return 4;
  return 0;
}

__declspec(dllexport) int sqlite3_close(struct standin *db) {
  if (db) {
    free(db->file);
    free(db);
  }
  return 0;
}
