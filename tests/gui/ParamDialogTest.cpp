// The desktop's questions for a statement's parameters before a run, and the
// statement editor's table of them.

#include "app/gui/paramdialog.h"

#include "GuiFixture.h"
#include "app/gui/paramtable.h"
#include "platform/Cp1252Literal.h"
#include "support/FakeHttpServer.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace velquin;
using namespace velquin::test;
using velquin::gui::FromQt;
using velquin::gui::ToQt;

namespace {

// Drives the questions asked for a statement's parameters before a run, and the editor's table
// where the same parameters are declared. ParamRun puts a hook in place of the user: a click on
// button_eye leads to the hook, which counts the call and hands the dialog to the test's play
// function, whose return value becomes the dialog's outcome. A test therefore sets play before the
// click, since calling an empty std::function throws. What was entered is then followed to the
// gateway's request and to the values kept in W().Statements.
class ParamRun : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // The statement marks three names. ort is not declared and so counts as text without a
        // default, seit is a date with a computed default, and letzter_lauf carries a stored mark
        // that is sent without being asked for.
        WriteStatements("[NAMES]\r\n0=Kunden\r\n[SELECT]\r\n0=kundennr\r\n[FROM]\r\n0=kunden "
                        "WHERE ort = :ort AND angelegt >= :seit AND kundennr > :letzter_lauf\r\n"
                        "[PARAMS]\r\n0=seit:datum=monatsanfang-1;letzter_lauf=1970-01-01\r\n");
        // The setter hands back the previous hook, which is kept so that TearDown can put it back.
        oldHook_ = gui::SetParamDialogHook([this](gui::TParamDialog& d) {
            ++asked;
            return play(d);
        });
    }
    void TearDown() override {
        // The hook captures this, so it must be gone before the fixture is destroyed.
        gui::SetParamDialogHook(oldHook_);
        GuiTest::TearDown();
    }
    void StartAndRun() {
        Start();
        Pick(*Main().importBox, 0);
        Pick(*Main().exportBox, 16);
        Click(Main().button_eye);
    }
    std::function<int(gui::TParamDialog&)> play;
    int asked = 0;

private:
    gui::TParamDialogHook oldHook_;
};

// The dialog lists the parameters but the mark, prefilled with the defaults;
// a wrong value keeps it open; the values go to the gateway as fields and
// are offered again next time.
TEST_F(ParamRun, TheDialogAsksChecksAndSendsTheValues) {
    // This answer ends the run right after the request has arrived, so no FTP server is needed.
    FakeHttpServer gateway(FakeHttpServer::Ok("failed mysql"));
    Store("web_server_path", gateway.url());
    std::vector<std::string> labels, shown;
    play = [&](gui::TParamDialog& d) {
        for (QLabel* label : d.findChildren<QLabel*>())
            labels.push_back(FromQt(label->text()));
        for (QLineEdit* field : d.Fields)
            shown.push_back(FromQt(field->text()));
        // Fields follows the order of the questions: 0 is ort, 1 is seit. letzter_lauf has no
        // field.
        d.Fields[0]->setText(ToQt("K\xF6ln"));
        d.Fields[1]->setText("letzten Montag");
        // A refused accept() leaves the result at Rejected and adds one message box. Only the
        // second accept(), with a valid date, finishes the dialog.
        d.accept();
        EXPECT_EQ(d.result(), QDialog::Rejected) << "a wrong date must not pass";
        d.Fields[1]->setText("01.02.2026");
        d.accept();
        return d.result();
    };
    StartAndRun();
    EXPECT_EQ(asked, 1);
    ASSERT_GE(labels.size(), 3u);
    EXPECT_EQ(labels[0], ":ort (text)");
    EXPECT_EQ(labels[1], ":seit (datum)");
    EXPECT_NE(labels[2].find("monatsanfang-1 (Erster des Vormonats)"), std::string::npos);
    EXPECT_EQ(shown, (std::vector<std::string>{"", "monatsanfang-1"}));
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_TRUE(BoxTexts()[0].starts_with("Der Wert \"letzten Montag\" passt nicht zum Parameter "
                                          ":seit (datum)"))
        << BoxTexts()[0];
    // Each parameter travels as a name, kind and value triple, in the order of the marks. Values
    // are converted on the way: 01.02.2026 becomes 2026-02-01, the byte F6 is sent as %F6, and the
    // mark 1970-01-01 gains the time 00:00:00.
    EXPECT_NE(gateway.request().find("&pn%5B%5D=ort&pk%5B%5D=text&pv%5B%5D=K%F6ln"
                                     "&pn%5B%5D=seit&pk%5B%5D=datum&pv%5B%5D=2026-02-01"
                                     "&pn%5B%5D=letzter_lauf&pk%5B%5D=zeitpunkt"
                                     "&pv%5B%5D=1970-01-01%2000%3A00%3A00"),
              std::string::npos)
        << gateway.request();
    // Kept as typed, not as sent: the date stays 01.02.2026, and the mark is not among these
    // values.
    EXPECT_EQ(W().Statements.DesktopValues("0"),
              (std::map<std::string, std::string>{{"ort", "K\xF6ln"}, {"seit", "01.02.2026"}}));

    // Offered again, as given.
    play = [&](gui::TParamDialog& d) {
        // Drops the texts noted by the first dialog, so only the second one's prefill is compared.
        shown.clear();
        for (QLineEdit* field : d.Fields)
            shown.push_back(FromQt(field->text()));
        return int(QDialog::Rejected);
    };
    Click(Main().button_eye);
    EXPECT_EQ(shown, (std::vector<std::string>{"K\xF6ln", "01.02.2026"}));
}

TEST_F(ParamRun, EscCancelsTheRunBeforeAnythingIsSent) {
    // The gateway would accept the run, so an empty request can only come from the cancelled
    // dialog.
    FakeHttpServer gateway(FakeHttpServer::Ok("1,1"));
    Store("web_server_path", gateway.url());
    play = [](gui::TParamDialog& d) {
        QTest::keyClick(&d, Qt::Key_Escape);
        return d.result();
    };
    ShowRecorder* progress = nullptr;
    // Spelled out instead of using StartAndRun, because the recorder needs the window that Start()
    // makes and has to watch it before the click.
    Start();
    ShowRecorder recorder(W().processForm.get());
    progress = &recorder;
    Pick(*Main().importBox, 0);
    Pick(*Main().exportBox, 16);
    Click(Main().button_eye);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(progress->Events.empty());
    EXPECT_TRUE(LogLines().empty());
    EXPECT_EQ(gateway.request(), "");
    EXPECT_TRUE(Main().button_eye->isEnabled());
}

// The editor's table lists the marked names with kind and default; saving
// stores them beside the texts, and a statement without any keeps its lines.
TEST_F(GuiTest, TheStatementEditorShowsAndSavesTheParameters) {
    WriteStatements("[NAMES]\r\n0=A\r\n1=B\r\n[SELECT]\r\n0=x\r\n1=y\r\n[FROM]\r\n0=t WHERE d >= "
                    ":von\r\n1=t\r\n[PARAMS]\r\n0=von:datum=heute\r\n");
    Start();
    gui::TQueryEdit& e = *W().QueryEdit;
    gui::ShowWindow(&e);
    gui::TParamTable& table = *e.ParamsTable;
    // Fatal, because item() returns null for a row that does not exist. The columns are name, kind
    // and default, with the kind held in a combo box as cell widget.
    ASSERT_EQ(table.rowCount(), 1);
    EXPECT_EQ(FromQt(table.item(0, 0)->text()), ":von");
    EXPECT_EQ(static_cast<QComboBox*>(table.cellWidget(0, 1))->currentText(), "datum");
    EXPECT_EQ(FromQt(table.item(0, 2)->text()), "heute");
    EXPECT_EQ(e.MemoFrom->geometry(), QRect(64, 168, 417, 121));

    // Changing the text is enough to rebuild the table, without saving: nr gets a new row, while
    // von keeps its kind and default.
    e.MemoFrom->setPlainText("t WHERE d >= :von AND n = :nr");
    ASSERT_EQ(table.rowCount(), 2);
    EXPECT_EQ(FromQt(table.item(0, 2)->text()), "heute") << "kept while typing";
    static_cast<QComboBox*>(table.cellWidget(1, 1))->setCurrentText("ganzzahl");
    table.item(1, 2)->setText("7");
    Click(e.button_save);
    // Saved in the order of the marks, with the kind names datum and ganzzahl turned into Date and
    // Integer.
    EXPECT_EQ(W().Statements.DeclaredParams("0"),
              (std::vector<TStatementParam>{{"von", TParamKind::Date, "heute"},
                                            {"nr", TParamKind::Integer, "7"}}));

    // A default that does not fit is refused; nothing is saved.
    table.item(1, 2)->setText("sieben");
    Click(e.button_save);
    ASSERT_FALSE(BoxTexts().empty());
    EXPECT_TRUE(BoxTexts().back().starts_with("Der Wert \"sieben\" passt nicht"))
        << BoxTexts().back();
    EXPECT_EQ(W().Statements.DeclaredParams("0").back().Default, "7");

    // The other statement has none and its lines stay as they were.
    const std::string before = ReadFile(W().Statements.FileName());
    Pick(*e.StatementBox, 1);
    EXPECT_EQ(table.rowCount(), 0);
    Click(e.button_save);
    // Comparing the whole file would also reveal an empty parameter line added for this statement,
    // or a change to the other one's.
    EXPECT_EQ(ReadFile(W().Statements.FileName()), before);
}

} // namespace
