// What is particular to the SQLite driver: field types from declared column types, quoted
// and checked identifiers, unknown tables, and the streamed properties.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/data/DataSource.h"
#include "platform/data/SqliteConnection.h"
#include "platform/data/SqliteTable.h"
#include "platform/rtl/Streaming.h"
#include "platform/rtl/SysUtils.h"

namespace {

class SqliteTable : public ::testing::Test {
 protected:
  SqliteTable() : Root(nullptr) {
    Db = new TSqliteConnection(&Root);
    Db->SetDatabaseName(":memory:");
    Db->Open();
  }
  TSqliteTable* Table(const std::string& name) {
    auto* t = new TSqliteTable(&Root);
    t->SetConnection(Db);
    t->SetTableName(name);
    return t;
  }
  TComponent Root;
  TSqliteConnection* Db;
};

TEST_F(SqliteTable, FieldTypesFollowTheDeclaredColumnTypes) {
  struct Case {
    const char* declared;
    TFieldType type;
    int size;
  };
  const Case cases[] = {
      {"INTEGER", ftInteger, 0},
      {"INT", ftInteger, 0},
      {"int", ftInteger, 0},
      {"MEDIUMINT", ftInteger, 0},
      {"BIGINT", ftLargeint, 0},
      {"SMALLINT", ftSmallint, 0},
      {"TINYINT", ftSmallint, 0},
      {"BOOLEAN", ftBoolean, 0},
      {"BOOL", ftBoolean, 0},
      {"REAL", ftFloat, 0},
      {"FLOAT", ftFloat, 0},
      {"DOUBLE", ftFloat, 0},
      {"DOUBLE PRECISION", ftFloat, 0},
      {"NUMERIC(10,2)", ftFloat, 0},
      {"DATE", ftDate, 0},
      {"TIME", ftTime, 0},
      {"DATETIME", ftDateTime, 0},
      {"TIMESTAMP", ftDateTime, 0},
      {"VARCHAR(40)", ftString, 40},
      {"varchar ( 12 )", ftString, 12},
      {"CHAR(3)", ftString, 3},
      {"TEXT", ftString, 0},
      {"CLOB", ftString, 0},
      {"NVARCHAR(20)", ftWideString, 20},
      {"BLOB", ftBlob, 0},
      {"MEMO", ftMemo, 0},
      {"CURRENCY", ftCurrency, 0},
      {"UNSIGNED BIG INT", ftLargeint, 0},
      {"VARYING CHARACTER(255)", ftString, 255},
      {"SOMEINTTYPE", ftInteger, 0},
      {"MYCHARS", ftString, 0},
      {"JSON", ftString, 0},
      {"", ftString, 0},
  };
  std::string ddl = "CREATE TABLE types (";
  for (size_t i = 0; i < std::size(cases); ++i)
    ddl += (i ? ", c" : "c") + std::to_string(i) + " " + cases[i].declared;
  Db->ExecSQL(ddl + ")");
  TSqliteTable* t = Table("types");
  t->Open();
  ASSERT_EQ(t->FieldCount(), static_cast<int>(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].declared);
    EXPECT_EQ(FieldTypeName(t->Fields(static_cast<int>(i))->DataType()),
              FieldTypeName(cases[i].type));
    EXPECT_EQ(t->Fields(static_cast<int>(i))->Size(), cases[i].size);
  }
}

TEST_F(SqliteTable, TypedValuesRoundTripThroughTheirColumns) {
  Db->ExecSQL(
      "CREATE TABLE v (i INTEGER, b BOOLEAN, f REAL, d DATE, t TIME, dt DATETIME, s TEXT, "
      "bl BLOB, big BIGINT)");
  TSqliteTable* t = Table("v");
  t->Open();
  t->Append();
  t->FieldByName("i")->SetAsString("42");
  t->FieldByName("b")->SetAsString("T");
  t->FieldByName("f")->SetAsFloat(2.25);
  t->FieldByName("d")->SetAsDateTime(EncodeDate(2024, 2, 29));
  t->FieldByName("t")->SetAsDateTime(EncodeTime(13, 45, 30, 0));
  t->FieldByName("dt")->SetAsDateTime(
      TDateTime(EncodeDate(1999, 12, 31).Value + EncodeTime(23, 59, 58, 0).Value));
  t->FieldByName("s")->SetAsInteger(7);
  t->FieldByName("bl")->SetAsString(std::string("a\0b", 3));
  t->FieldByName("big")->SetAsInteger(int64_t(1) << 40);
  t->Post();
  t->Close();
  t->Open();
  EXPECT_EQ(t->FieldByName("i")->AsInteger(), 42);
  EXPECT_TRUE(t->FieldByName("b")->AsBoolean());
  EXPECT_EQ(t->FieldByName("b")->AsString(), "True");
  EXPECT_EQ(t->FieldByName("f")->AsString(), "2.25");
  EXPECT_EQ(t->FieldByName("d")->AsString(), "2024-02-29");
  EXPECT_EQ(t->FieldByName("t")->AsString(), "13:45:30");
  EXPECT_EQ(t->FieldByName("dt")->AsString(), "1999-12-31 23:59:58");
  EXPECT_EQ(t->FieldByName("d")->AsDateTime(), EncodeDate(2024, 2, 29));
  EXPECT_EQ(t->FieldByName("s")->AsString(), "7");
  EXPECT_EQ(t->FieldByName("bl")->AsString(), std::string("a\0b", 3));
  EXPECT_EQ(t->FieldByName("big")->AsInteger(), int64_t(1) << 40);
  EXPECT_EQ(t->FieldByName("b")->Value(), TVariant(true));
  EXPECT_EQ(t->FieldByName("i")->Value(), TVariant(42));
  EXPECT_EQ(Db->Query("SELECT b, d, typeof(bl) FROM v")[0],
            (std::vector<TVariant>{TVariant(1), TVariant("2024-02-29"), TVariant("blob")}));
  // The row holds what this dataset wrote, blob included, so it can be edited and deleted.
  t->Edit();
  t->FieldByName("i")->SetAsInteger(43);
  t->Post();
  t->Delete();
  EXPECT_TRUE(t->IsEmpty());
}

TEST_F(SqliteTable, ConversionErrorsNameTheValue) {
  Db->ExecSQL("CREATE TABLE c (i INTEGER, b BOOLEAN, f REAL, d DATE, s TEXT)");
  Db->ExecSQL("INSERT INTO c VALUES ('abc', 'maybe', 'x', 'someday', 'text')");
  TSqliteTable* t = Table("c");
  t->Open();
  struct Case {
    const char* what;
    std::function<void()> op;
    const char* message;
  };
  const Case cases[] = {
      {"AsInteger", [&] { t->FieldByName("i")->AsInteger(); },
       "'abc' is not a valid integer value"},
      {"AsBoolean", [&] { t->FieldByName("b")->AsBoolean(); },
       "'maybe' is not a valid boolean value"},
      {"AsFloat", [&] { t->FieldByName("f")->AsFloat(); },
       "'x' is not a valid floating point value"},
      {"AsDateTime", [&] { t->FieldByName("d")->AsDateTime(); },
       "'someday' is not a valid date and time"},
      {"AsInteger of text", [&] { t->FieldByName("s")->AsInteger(); },
       "'text' is not a valid integer value"},
      {"SetAsString",
       [&] {
         t->Edit();
         t->FieldByName("i")->SetAsString("12x");
       },
       "'12x' is not a valid integer value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.op();
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  // Null reads as nothing through the typed getters, as Null through Value.
  t->FieldByName("i")->Clear();
  EXPECT_EQ(t->FieldByName("i")->AsInteger(), 0);
  EXPECT_EQ(t->FieldByName("i")->AsString(), "");
  EXPECT_TRUE(t->FieldByName("i")->Value().IsNull());
}

TEST_F(SqliteTable, IdentifiersAreQuotedAndTheTableNameCannotInject) {
  Db->ExecSQL(
      "CREATE TABLE \"odd \"\"table\"\"\" (\"we\"\"ird\" TEXT, \"select\" INTEGER, "
      "\"a b\" TEXT, \"x;--\" TEXT)");
  TSqliteTable* t = Table("odd \"table\"");
  t->Open();
  t->Append();
  t->FieldByName("we\"ird")->SetAsString("q\"uote'd");
  t->FieldByName("select")->SetAsInteger(1);
  t->FieldByName("a b")->SetAsString("space");
  t->FieldByName("x;--")->SetAsString("dash");
  t->Post();
  t->Edit();
  t->FieldByName("select")->SetAsInteger(2);
  t->Post();
  t->First();
  EXPECT_EQ(t->FieldByName("we\"ird")->AsString(), "q\"uote'd");
  EXPECT_TRUE(t->Locate("a b;select", VarArrayOf({"space", 2})));
  EXPECT_EQ(Db->Query("SELECT \"select\" FROM \"odd \"\"table\"\"\"")[0][0], TVariant(2));
  t->Delete();

  Db->ExecSQL("CREATE TABLE users (name TEXT)");
  Db->ExecSQL("INSERT INTO users VALUES ('alice')");
  for (const char* evil : {"users; DROP TABLE users", "users\" WHERE 1=1; --", "users) --",
                           "main.users", "(SELECT 1)"}) {
    SCOPED_TRACE(evil);
    TSqliteTable* e = Table(evil);
    try {
      e->Open();
      ADD_FAILURE() << "opened";
    } catch (const EDatabaseError& ex) {
      EXPECT_EQ(ex.Message(), std::string("Table '") + evil + "' does not exist");
    }
    EXPECT_FALSE(e->Active());
  }
  EXPECT_EQ(Db->Query("SELECT count(*) FROM users")[0][0], TVariant(1));
}

TEST_F(SqliteTable, SettingsCannotChangeUnderAnOpenTable) {
  Db->ExecSQL("CREATE TABLE a (x INTEGER)");
  TSqliteTable* t = Table("a");
  t->Open();
  EXPECT_THROW(t->SetTableName("b"), EDatabaseError);
  EXPECT_THROW(t->SetConnection(nullptr), EDatabaseError);
  EXPECT_EQ(t->TableName(), "a");
  auto* bare = new TSqliteTable(&Root);
  EXPECT_THROW(bare->Open(), EDatabaseError);  // no connection
  EXPECT_FALSE(bare->Active());
}

TEST_F(SqliteTable, StreamedPropertiesAreReachableByName) {
  Db->ExecSQL("CREATE TABLE a (x INTEGER)");
  auto* t = new TSqliteTable(&Root);
  for (const char* prop : {"Connection", "TableName", "Active", "AfterPost", "Name"})
    EXPECT_TRUE(IsPublishedProp(*t, prop)) << prop;
  SetStrProp(*t, "TableName", "a");
  t->ClassInfo().FindProperty("Connection")->SetComponent(*t, Db);
  SetOrdProp(*t, "Active", 1);
  EXPECT_TRUE(t->Active());
  EXPECT_EQ(t->Connection(), Db);
  EXPECT_TRUE(IsPublishedProp(*Db, "DatabaseName"));
}

}  // namespace

namespace {

// A form file that holds a connection, a table and a data source opens the table once the
// whole tree is read, whatever order the components' Loaded calls come in.
TEST(SqliteTableStreaming, AFormFileWiresAndOpensItsTables) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("zam_stream_" + std::to_string(getpid()) + ".db"))
          .string();
  std::filesystem::remove(path);
  {
    TSqliteConnection setup(nullptr);
    setup.SetDatabaseName(path);
    setup.ExecSQL("CREATE TABLE users (name TEXT); INSERT INTO users VALUES ('alice')");
  }
  TClassRegistry classes;
  classes.Register(TSqliteConnection::StaticClassInfo());
  classes.Register(TSqliteTable::StaticClassInfo());
  classes.Register(TDataSource::StaticClassInfo());
  const nlohmann::json form = {
      {"class", "TComponent"},
      {"name", "Module"},
      {"components",
       {{{"class", "TSqliteTable"},
         {"name", "tbUsers"},
         {"properties", {{"Connection", "db"}, {"TableName", "users"}, {"Active", true}}}},
        {{"class", "TDataSource"}, {"name", "dsUsers"}, {"properties", {{"DataSet", "tbUsers"}}}},
        {{"class", "TSqliteConnection"},
         {"name", "db"},
         {"properties", {{"DatabaseName", path}, {"Connected", true}}}}}}};
  TComponent root(nullptr);
  ReadComponent(form, root, classes);
  auto* table = dynamic_cast<TSqliteTable*>(root.FindComponent("tbUsers"));
  auto* source = dynamic_cast<TDataSource*>(root.FindComponent("dsUsers"));
  ASSERT_NE(table, nullptr);
  ASSERT_NE(source, nullptr);
  EXPECT_TRUE(table->Active());
  EXPECT_EQ(table->FieldByName("name")->AsString(), "alice");
  EXPECT_EQ(source->DataSet(), table);
  EXPECT_EQ(source->State(), dsBrowse);
  const nlohmann::json written = WriteComponent(root);
  EXPECT_EQ(written["components"][0]["properties"]["Active"], true);
  EXPECT_EQ(written["components"][0]["properties"]["Connection"], "db");
  root.DestroyComponents();
  for (const char* s : {"", "-wal", "-shm"}) std::filesystem::remove(path + s);
}

}  // namespace
