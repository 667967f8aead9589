// TDataSource and data links: what a data-aware control hears of its dataset, and that no
// pointer between them outlives either side.
#include <gtest/gtest.h>

#include "platform/data/DataLink.h"
#include "platform/data/DataSource.h"
#include "platform/data/SqliteConnection.h"
#include "platform/data/SqliteTable.h"

namespace {

// A link that writes down what it hears.
class TRecordingLink : public TDataLink {
 public:
  std::string Log;
  std::function<void()> OnUpdate;

 protected:
  void ActiveChanged() override { Log += Active() ? "active " : "inactive "; }
  void DataSetChanged() override { Log += "changed "; }
  void DataSetScrolled(int) override { Log += "scrolled "; }
  void RecordChanged(TField* f) override { Log += "record(" + (f ? f->FieldName() : "") + ") "; }
  void EditingChanged() override { Log += Editing() ? "editing " : "browsing "; }
  void UpdateData() override {
    Log += "update ";
    if (OnUpdate) OnUpdate();
  }
};

class DataSource : public ::testing::Test {
 protected:
  DataSource() : Root(nullptr) {
    Db = new TSqliteConnection(&Root);
    Db->SetDatabaseName(":memory:");
    Db->ExecSQL("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)");
    Db->ExecSQL("INSERT INTO t VALUES (1, 'a'), (2, 'b'), (3, 'c')");
    Table = new TSqliteTable(&Root);
    Table->SetConnection(Db);
    Table->SetTableName("t");
    Source = new TDataSource(&Root);
    Source->SetDataSet(Table);
  }
  std::string Take(TRecordingLink& l) {
    std::string s = l.Log;
    l.Log.clear();
    return s;
  }
  TComponent Root;
  TSqliteConnection* Db;
  TSqliteTable* Table;
  TDataSource* Source;
};

TEST_F(DataSource, LinksHearOpeningScrollingEditingAndClosing) {
  TRecordingLink link;
  link.SetDataSource(Source);
  EXPECT_FALSE(link.Active());
  Table->Open();
  EXPECT_EQ(Take(link), "active changed ");
  Table->Next();
  EXPECT_EQ(Take(link), "scrolled ");
  EXPECT_TRUE(link.Edit());
  EXPECT_EQ(Table->State(), dsEdit);
  EXPECT_EQ(Take(link), "editing record() ");
  Table->FieldByName("name")->SetAsString("B");
  EXPECT_EQ(Take(link), "record(name) ");
  Table->Post();
  EXPECT_EQ(Take(link), "update browsing changed ");
  Table->Close();
  EXPECT_EQ(Take(link), "inactive ");
  EXPECT_FALSE(link.Active());
}

TEST_F(DataSource, UpdateDataLetsAControlWriteItsValueBeforeThePost) {
  TRecordingLink link;
  link.SetDataSource(Source);
  Table->Open();
  Table->Edit();
  link.OnUpdate = [&] { Table->FieldByName("name")->SetAsString("from control"); };
  Table->Post();
  EXPECT_EQ(Db->Query("SELECT name FROM t WHERE id = 1")[0][0], TVariant("from control"));
}

TEST_F(DataSource, DisabledControlsHearOneChangeWhenEnabledAgain) {
  TRecordingLink link;
  link.SetDataSource(Source);
  Table->Open();
  Take(link);
  Table->DisableControls();
  Table->DisableControls();
  for (Table->First(); !Table->Eof(); Table->Next()) {
  }
  Table->EnableControls();
  EXPECT_TRUE(Table->ControlsDisabled());
  EXPECT_EQ(Take(link), "");
  Table->EnableControls();
  EXPECT_FALSE(Table->ControlsDisabled());
  EXPECT_EQ(Take(link), "changed ");
  // Closing still reaches the links while disabled: they must drop their fields.
  Table->DisableControls();
  Table->Close();
  EXPECT_EQ(Take(link), "inactive ");
  Table->EnableControls();
}

TEST_F(DataSource, SourceEventsAndStateFollowTheDataSet) {
  std::string log;
  Source->SetOnStateChange([&](TObject*) { log += "state "; });
  Source->SetOnDataChange([&](TObject*, TField* f) { log += f ? "field " : "data "; });
  EXPECT_EQ(Source->State(), dsInactive);
  Table->Open();
  EXPECT_EQ(Source->State(), dsBrowse);
  Table->Edit();
  EXPECT_EQ(Source->State(), dsEdit);
  Table->FieldByName("name")->SetAsString("x");
  Table->Cancel();
  EXPECT_EQ(log, "state data state data field state data ");
  Source->SetEnabled(false);
  EXPECT_EQ(Source->State(), dsInactive);
  log.clear();
  Table->Next();
  EXPECT_EQ(log, "");
}

TEST_F(DataSource, FieldLinkFindsItsFieldAndLetsGoOnClose) {
  TFieldDataLink link;
  int changes = 0;
  link.SetOnDataChange([&] { ++changes; });
  link.SetFieldName("name");
  link.SetDataSource(Source);
  EXPECT_EQ(link.Field(), nullptr);
  Table->Open();
  ASSERT_NE(link.Field(), nullptr);
  EXPECT_EQ(link.Field()->AsString(), "a");
  EXPECT_TRUE(link.CanModify());
  link.Field()->SetReadOnly(true);
  EXPECT_FALSE(link.CanModify());
  link.Field()->SetReadOnly(false);
  const int before = changes;
  Table->Next();
  EXPECT_GT(changes, before);
  Table->Close();
  EXPECT_EQ(link.Field(), nullptr);
  link.SetFieldName("nosuch");
  Table->Open();
  EXPECT_EQ(link.Field(), nullptr);
}

TEST_F(DataSource, DeletingEitherSideLeavesNoDanglingPointer) {
  TRecordingLink link;
  link.SetDataSource(Source);
  Table->Open();
  delete Table;
  EXPECT_EQ(Source->DataSet(), nullptr);
  EXPECT_FALSE(link.Active());
  EXPECT_EQ(link.DataSet(), nullptr);
  delete Source;
  EXPECT_EQ(link.DataSource(), nullptr);

  // A link deleted first unhooks itself from its source.
  auto* table = new TSqliteTable(&Root);
  table->SetConnection(Db);
  table->SetTableName("t");
  auto* source = new TDataSource(&Root);
  source->SetDataSet(table);
  {
    TRecordingLink shortLived;
    shortLived.SetDataSource(source);
  }
  table->Open();
  table->Next();
  // And a data source deleted before its dataset is forgotten by it.
  delete source;
  table->Next();
  table->Close();
}

}  // namespace
