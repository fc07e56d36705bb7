// The log book and About window and its closing rules.

#include "GuiFixture.h"
#include "app/gui/Controls.h"
#include "platform/Cp1252Literal.h"

#include <QPlainTextEdit>

using namespace velquin;
using namespace velquin::test;

namespace {

// Checks the one window that serves both as the log book and as the About view. Two menu entries
// of the main window switch its title, its picture and the content of the shared text field. Log
// lines come in through W().Log and are read back from the field by Memo(). Closing differs by
// view: the log book keeps its lines, while the About view leaves field and log empty.
class StatusWindow : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        Start();
    }
    gui::TStatus& S() { return *W().Status; }
    // Splitting an empty text would give one empty string, so that case returns early. An empty
    // field thus yields no lines and differs from a field with one blank line.
    std::vector<std::string> Memo() {
        const QString text = S().StatusMemo->toPlainText();
        std::vector<std::string> lines;
        if (text.isEmpty()) return lines;
        for (const QString& line : text.split('\n'))
            lines.push_back(gui::FromQt(line));
        return lines;
    }
};

TEST_F(StatusWindow, TheLogBookShowsEveryLineAndOpeningItTwiceLogsTwice) {
    EXPECT_EQ(S().StatusMemo->geometry(), QRect(36, 24, 200, 88));
    EXPECT_TRUE(S().StatusMemo->isReadOnly());
    EXPECT_EQ(S().StatusImage_Debug->geometry(), QRect(8, 152, 98, 44));
    EXPECT_EQ(S().StatusImage_About->geometry(), QRect(8, 152, 93, 35));
    W().Log.AddLogLine("Verbinde mit FTP"); // written while the window is hidden
    Main().LogBuch1->trigger();
    EXPECT_TRUE(S().isVisible());
    EXPECT_EQ(gui::FromQt(S().windowTitle()), "Velquin - LogBuch");
    EXPECT_TRUE(S().StatusImage_Debug->isVisible());
    EXPECT_FALSE(S().StatusImage_About->isVisible());
    Main().LogBuch1->trigger();
    // One line was logged beforehand and each of the two menu calls adds its own, even though the
    // window was already open at the second.
    EXPECT_EQ(Memo(),
              (std::vector<std::string>{"Verbinde mit FTP", "Starte LogBuch", "Starte LogBuch"}));
    // Closing the log book keeps its lines.
    S().close();
    EXPECT_FALSE(S().isVisible());
    EXPECT_EQ(S().windowTitle(), "");
    // isHidden() looks at the picture's own state. isVisible() would be false for any child of a
    // closed window and would prove nothing.
    EXPECT_TRUE(S().StatusImage_Debug->isHidden());
    EXPECT_EQ(Memo().size(), 3u);
}

TEST_F(StatusWindow, AboutShowsItsTwentyTwoLinesAndDropsTheLogBook) {
    W().Log.AddLogLine("Lese mySQL ergebnis.");
    Main().AboutVelquin1->trigger();
    EXPECT_EQ(gui::FromQt(S().windowTitle()), "Velquin - About");
    EXPECT_TRUE(S().StatusImage_About->isVisible());
    EXPECT_FALSE(S().StatusImage_Debug->isVisible());
    const std::vector<std::string> lines = Memo();
    // The line count is asserted first because the checks below index up to lines[21].
    ASSERT_EQ(lines.size(), 22u);
    EXPECT_EQ(lines[0], "Velquin Version 1.0");
    EXPECT_EQ(lines[9], "Der Programmierer ist ständig dabei das Programm Velquin zu "
                        "erweitern und verbessern."_cp1252);
    EXPECT_EQ(lines[12], "Hier bekommen Sie immer die aktuellen Updates:");
    EXPECT_EQ(lines[17], "Besuchen Sie auch unseren Sponsor:");
    EXPECT_EQ(lines[21], "Vielen Dank!");
    // Indexes count from 0, the messages from 1. Five lines are compared in full, ten must be
    // empty and seven need only hold some text, which accounts for the 22.
    for (int empty : {1, 4, 6, 8, 10, 11, 14, 16, 18, 20})
        EXPECT_EQ(lines[empty], "") << "line " << empty + 1;
    for (int free : {2, 3, 5, 7, 13, 15, 19})
        EXPECT_FALSE(lines[free].empty()) << "line " << free + 1;
    for (int address : {3, 13, 19})
        EXPECT_NE(lines[address].find("example.org"), std::string::npos) << lines[address];

    // The log book opened from the About view holds only its own line.
    Main().LogBuch1->trigger();
    // Neither the About text nor the line logged before it may survive the switch.
    EXPECT_EQ(Memo(), std::vector<std::string>{"Starte LogBuch"});
    EXPECT_FALSE(S().StatusImage_About->isVisible());
    EXPECT_TRUE(S().StatusImage_Debug->isVisible());
}

TEST_F(StatusWindow, ClosingTheAboutViewEmptiesTheTextField) {
    Main().AboutVelquin1->trigger();
    S().close();
    EXPECT_EQ(Memo(), std::vector<std::string>{});
    EXPECT_TRUE(S().StatusImage_About->isHidden());
    EXPECT_EQ(S().windowTitle(), "");
    // The log itself has to be empty too, not just the field that displays it.
    EXPECT_TRUE(W().Log.Lines().Empty());
}

} // namespace
