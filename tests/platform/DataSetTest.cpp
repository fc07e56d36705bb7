#include "platform/ClientDataSet.h"
#include "platform/Cp1252Literal.h"
#include "platform/DBGrid.h"
#include "platform/Error.h"
#include "support/TestSupport.h"

#include <array>
#include <cctype>
#include <gtest/gtest.h>
#include <memory>

using namespace velquin;
using velquin::test::Rows;

namespace {

void MakeTable(TClientDataSet& t) {
    t.Name = "ClientDataSet";
    t.FieldDefs.Add("NAME", ftString, 20);
    t.FieldDefs.Add("QTY", ftInteger);
    t.FieldDefs.Add("PRICE", ftCurrency);
    t.FieldDefs.Add("DAY", ftDate);
    t.FieldDefs.Add("OK", ftBoolean);
    t.CreateDataSet();
}

void AddRow(TClientDataSet& t, const char* name, const char* qty, double price, const char* day,
            bool ok) {
    t.Append();
    t.FieldByName("NAME").SetAsString(name);
    t.FieldByName("QTY").SetAsString(qty);
    t.FieldByName("PRICE").SetAsFloat(price);
    t.FieldByName("DAY").SetAsString(day);
    t.FieldByName("OK").SetAsBoolean(ok);
    t.Post();
}

class DataSet : public ::testing::Test {
protected:
    void SetUp() override { ResetFormatSettings(); }
    void TearDown() override { ResetFormatSettings(); }
};

TEST_F(DataSet, CreatingWithoutFieldDefinitionsFails) {
    TClientDataSet t;
    t.Name = "ClientDataSet";
    try {
        t.CreateDataSet();
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(),
                     "ClientDataSet: Für die Tabelle sind keine Felddefinitionen vorhanden"_cp1252);
    }
    EXPECT_FALSE(t.Active());
}

TEST_F(DataSet, AppendPostAndWalkTypedValues) {
    TClientDataSet t;
    MakeTable(t);
    EXPECT_TRUE(t.Eof() && t.Bof());
    AddRow(t, "M\xFCller", "7", 12.5, "01.02.2026", true);
    AddRow(t, "", "", 0, "", false);
    ASSERT_EQ(t.RecordCount(), 2);
    t.First();
    EXPECT_EQ(t.FieldByName("name").AsString(), "M\xFCller");
    EXPECT_EQ(t.FieldByName("QTY").AsInteger(), 7);
    EXPECT_EQ(t.FieldByName("PRICE").AsString(), "12,5");
    EXPECT_EQ(t.FieldByName("PRICE").DisplayText(), "12,50 \x80");
    EXPECT_EQ(t.FieldByName("DAY").AsString(), "01.02.2026");
    EXPECT_EQ(t.FieldByName("OK").AsString(), "True");
    EXPECT_EQ(t.FieldByName("DAY").AsVariant().kind(), Variant::vkDate);
    t.Next();
    EXPECT_FALSE(t.Eof());
    EXPECT_TRUE(t.FieldByName("QTY").IsNull());   // an empty text makes a number null
    EXPECT_FALSE(t.FieldByName("NAME").IsNull()); // but keeps an empty string
    EXPECT_TRUE(t.FieldByName("QTY").AsVariant().IsNull());
    t.Next();
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.RecNo(), 2);
}

TEST_F(DataSet, BadValuesAreRefusedWithTheFieldsError) {
    TClientDataSet t;
    MakeTable(t);
    t.Append();
    EXPECT_THROW(t.FieldByName("QTY").SetAsString("x"), Error);
    EXPECT_THROW(t.FieldByName("DAY").SetAsString("31.02.2026"), Error);
    EXPECT_THROW(t.FieldByName("NOPE"), Error);
    EXPECT_EQ(t.FindField("NOPE"), nullptr);
    t.Cancel();
    EXPECT_THROW(t.FieldByName("NAME").SetAsString("x"), Error); // not editing
}

TEST_F(DataSet, ClosingKeepsTheRowsAndFiresTheEvents) {
    TClientDataSet t;
    MakeTable(t);
    int newRecords = 0, beforeClose = 0;
    t.OnNewRecord = [&](TDataSet&) { ++newRecords; };
    t.BeforeClose = [&](TDataSet& ds) {
        ++beforeClose;
        EXPECT_EQ(ds.RecordCount(), 2); // rows are still there while closing
    };
    AddRow(t, "a", "1", 1, "01.01.2026", true);
    AddRow(t, "b", "2", 2, "02.01.2026", true);
    EXPECT_EQ(newRecords, 2);
    t.Close();
    t.Close(); // closing a closed table does nothing
    EXPECT_EQ(beforeClose, 1);
    t.Open();
    EXPECT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(t.FieldByName("NAME").AsString(), "a");
}

TEST_F(DataSet, BookmarksReturnToARecord) {
    TClientDataSet t;
    MakeTable(t);
    for (const char* n : {"a", "b", "c"})
        AddRow(t, n, "1", 1, "01.01.2026", true);
    t.First();
    t.Next();
    const std::string mark = t.GetBookmark();
    t.Last();
    EXPECT_EQ(t.FieldByName("NAME").AsString(), "c");
    t.GotoBookmark(mark);
    EXPECT_EQ(t.FieldByName("NAME").AsString(), "b");
    EXPECT_THROW(t.GotoBookmark("99"), Error);
}

TEST_F(DataSet, EditReplacesARecordAndControlsNest) {
    TClientDataSet t;
    MakeTable(t);
    AddRow(t, "a", "1", 1, "01.01.2026", true);
    t.Edit();
    t.FieldByName("NAME").SetAsString("a longer name");
    t.Post();
    EXPECT_EQ(t.FieldByName("NAME").AsString(), "a longer name");
    EXPECT_EQ(t.MaxDataLength(0), 13);
    t.DisableControls();
    t.DisableControls();
    t.EnableControls();
    EXPECT_TRUE(t.ControlsDisabled());
    t.EnableControls();
    EXPECT_FALSE(t.ControlsDisabled());
}

TEST_F(DataSet, RequiredFieldsMustHaveAValue) {
    TClientDataSet t;
    t.FieldDefs.Add("ID", ftInteger, 0, true);
    t.CreateDataSet();
    t.Append();
    EXPECT_THROW(t.Post(), Error);
}

TEST_F(DataSet, LongValuesAreKeptWhole) {
    TClientDataSet t;
    t.FieldDefs.Add("F1", ftString, 15);
    t.CreateDataSet();
    const std::string big(100000, 'x');
    t.Append();
    t.Fields(0).SetAsString(big);
    t.Post();
    for (int i = 0; i < 5000; ++i) {
        t.Append();
        t.Fields(0).SetAsString(std::to_string(i));
        t.Post();
    }
    t.First();
    EXPECT_EQ(t.Fields(0).AsString(), big);
    t.Last();
    EXPECT_EQ(t.Fields(0).AsString(), "4999");
    EXPECT_EQ(t.MaxDataLength(0), 100000);
}

// Stable bytes the table may refer to; a test changes them to see which
// values are references.
struct Source {
    explicit Source(std::string text) : bytes(std::make_shared<std::string>(std::move(text))) {}
    TStableBytes Stable() const { return {*bytes, bytes}; }
    std::string_view Part(std::size_t at, std::size_t n) const {
        return std::string_view(*bytes).substr(at, n);
    }
    std::shared_ptr<std::string> bytes;
};

// Every value of every record, null as "<null>".
std::vector<std::vector<std::string>> Values(TClientDataSet& t) {
    std::vector<std::vector<std::string>> rows;
    for (t.First(); !t.Eof(); t.Next()) {
        rows.emplace_back();
        for (int i = 0; i < t.FieldCount(); ++i)
            rows.back().push_back(t.Fields(i).IsNull() ? "<null>" : t.Fields(i).AsString());
    }
    return rows;
}

TEST_F(DataSet, ValuesInAnAttachedSourceAreReferencesAndAllOthersCopies) {
    TClientDataSet t;
    for (const char* name : {"A", "B", "C", "D"})
        t.FieldDefs.Add(name, ftString, 20);
    t.FieldDefs.Add("N", ftInteger);
    t.CreateDataSet();
    const Source one("alpha,beta,x,gamma,42");
    t.AttachSource(one.Stable());
    const auto add = [&](std::string_view a, std::string_view b, std::string_view c,
                         std::string_view d, std::string_view n) {
        t.Append();
        for (int i = 0; i < 4; ++i)
            t.Fields(i).SetAsString(std::array{a, b, c, d}[static_cast<size_t>(i)]);
        t.Fields(4).SetAsString(n);
        if (a == "-") t.Fields(0).Clear();
        t.Post();
    };
    const std::string elsewhere = "delta";
    // In the line's order, against it, and mixed with values from elsewhere.
    add(one.Part(0, 5), one.Part(6, 4), one.Part(11, 1), one.Part(13, 5), one.Part(19, 2));
    add(one.Part(13, 5), one.Part(0, 5), one.Part(6, 4), elsewhere, "7");
    add("-", one.Part(0, 0), std::string("be"), one.Part(7, 3), "");
    // A second source while records still refer to the first, whose values
    // are copied from now on.
    const Source two("epsilon");
    t.AttachSource(two.Stable());
    add(two.Part(0, 3), one.Part(0, 2), two.Part(3, 4), one.Part(6, 4), "1");
    const Rows want = {{"alpha", "beta", "x", "gamma", "42"},
                       {"gamma", "alpha", "beta", "delta", "7"},
                       {"<null>", "", "be", "eta", "<null>"},
                       {"eps", "al", "ilon", "beta", "1"}};
    EXPECT_EQ(Values(t), want);
    EXPECT_EQ(t.MaxDataLength(0), 5);
    EXPECT_EQ(t.MaxDataLength(3), 5);

    // References show a change of their source; copies, and numbers, do not.
    for (auto* s : {one.bytes.get(), two.bytes.get()})
        for (char& c : *s)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const Rows changed = {{"ALPHA", "BETA", "x", "GAMMA", "42"},
                          {"GAMMA", "ALPHA", "BETA", "delta", "7"},
                          {"<null>", "", "be", "ETA", "<null>"},
                          {"EPS", "al", "ILON", "beta", "1"}};
    EXPECT_EQ(Values(t), changed);
}

TEST_F(DataSet, AnEditedRecordKeepsItsOtherReferences) {
    TClientDataSet t;
    t.FieldDefs.Add("A", ftString, 20);
    t.FieldDefs.Add("B", ftString, 20);
    t.CreateDataSet();
    const Source s("left,right");
    t.AttachSource(s.Stable());
    for (int i = 0; i < 2; ++i) {
        t.Append();
        t.Fields(0).SetAsString(s.Part(0, 4));
        t.Fields(1).SetAsString(s.Part(5, 5));
        t.Post();
    }
    t.First();
    t.Edit();
    EXPECT_EQ(t.Fields(1).AsString(), "right");
    t.Fields(0).SetAsString("changed");
    t.Fields(1).SetAsString(t.Fields(1).RawText()); // its own value again
    t.Post();
    EXPECT_EQ(t.Fields(0).AsString(), "changed");
    (*s.bytes)[5] = 'R';
    const std::vector<std::vector<std::string>> want = {{"changed", "Right"}, {"left", "Right"}};
    EXPECT_EQ(Values(t), want);
    t.First();
    t.Edit();
    t.Fields(0).SetAsString(t.Fields(0).RawText().substr(1)); // a part of its own copy
    t.Post();
    EXPECT_EQ(t.Fields(0).AsString(), "hanged");
}

TEST_F(DataSet, TheTableHoldsItsSourcesUntilItsRecordsAreDropped) {
    TClientDataSet t;
    t.FieldDefs.Add("A", ftString, 20);
    t.CreateDataSet();
    std::weak_ptr<std::string> held;
    {
        const Source s("kept");
        held = s.bytes;
        t.AttachSource(s.Stable());
        t.Append();
        t.Fields(0).SetAsString(s.Part(0, 4));
        t.Post();
    }
    ASSERT_FALSE(held.expired());
    EXPECT_EQ(t.Fields(0).AsString(), "kept");
    t.Close();
    t.Open();
    EXPECT_EQ(t.Fields(0).AsString(), "kept");
    t.EmptyDataSet();
    EXPECT_TRUE(held.expired());
    EXPECT_EQ(t.RecordCount(), 0);

    // CreateDataSet drops its sources too.
    const Source again("again");
    held = again.bytes;
    t.AttachSource(again.Stable());
    t.Close();
    t.CreateDataSet();
    EXPECT_EQ(held.use_count(), 1);
}

TEST_F(DataSet, FieldDefaultsFollowTheType) {
    TClientDataSet t;
    MakeTable(t);
    EXPECT_EQ(t.FieldByName("NAME").DisplayWidth(), 20);
    EXPECT_EQ(t.FieldByName("QTY").DisplayWidth(), 11);
    EXPECT_EQ(t.FieldByName("QTY").Alignment(), taRightJustify);
    EXPECT_EQ(t.FieldByName("NAME").Alignment(), taLeftJustify);
    EXPECT_EQ(t.FieldByName("NAME").DisplayLabel(), "NAME");
    EXPECT_TRUE(t.FieldByName("PRICE").IsNumeric());
    EXPECT_FALSE(t.FieldByName("DAY").IsNumeric());
}

TEST_F(DataSet, GridShowsOneColumnPerFieldWithItsDefaults) {
    TClientDataSet t;
    MakeTable(t);
    t.FieldByName("OK").Visible = false;
    TDataSource src(&t);
    TDBGrid grid;
    grid.DataSource = &src;
    auto cols = grid.ShownColumns();
    ASSERT_EQ(cols.size(), 5u);
    EXPECT_EQ(cols[1].FieldName, "QTY");
    EXPECT_EQ(cols[1].Alignment, taRightJustify);
    EXPECT_EQ(cols[1].Color, clWindow);
    EXPECT_EQ(cols[1].TitleColor, clBtnFace);
    EXPECT_EQ(cols[1].TitleCaption, "QTY");
    EXPECT_EQ(cols[1].Font.Name, "MS Sans Serif");
    EXPECT_FALSE(cols[4].Visible);
    EXPECT_TRUE(grid.HasOption(dgColLines) && grid.HasOption(dgRowLines));

    TColumn c;
    c.FieldName = "NAME";
    c.Title.Caption = "Kunde";
    c.Color = clYellow;
    grid.Columns = {c};
    cols = grid.ShownColumns();
    ASSERT_EQ(cols.size(), 1u);
    EXPECT_EQ(cols[0].TitleCaption, "Kunde");
    EXPECT_EQ(cols[0].Color, clYellow);
}

} // namespace
