/*
 * Builds the settings window and moves values between its fields and the settings. The first two
 * pages come from the fixed groups below plus a few hand-placed fields, the third from the
 * settings table; nearly all fields are registered by setting name in Edits, Checks or Lists.
 * FormShow() loads the stored values through these maps and Values() collects them again for
 * saving, for the connection tests and for greying fields that are not in use. A field missing
 * from the maps therefore takes part in none of this, except the two radio buttons, which are
 * handled by name.
 */
#include "app/gui/settingsframe.h"

#include "app/core/ClientSettings.h"
#include "app/core/Settings.h"
#include "app/core/ConnectionTest.h"
#include "app/core/SettingsDialog.h"
#include "app/gui/Controls.h"
#include "app/gui/GuiSupport.h"
#include "app/gui/Windows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTabWidget>
#include <exception>
#include <vector>

namespace velquin::gui {

namespace {

// Setting is also the key under which the field is put into Edits.
struct TField {
    const char* Setting; // its label comes from the settings table
    const char* Name;    // the text field's object name
};

// Place is relative to the page, the fields inside to the group. A field fills the width the label
// leaves, less 8 pixels on either side: a group 220 wide with LabelWidth 78 has its fields at x
// 86, 126 wide, ending at 212.
struct TGroup {
    const char* Caption;
    QRect Place;
    int LabelWidth;
    std::vector<TField> Fields;
};

// These two get no text field in the groups: the first is shown by the radio buttons, the second
// by a list.
constexpr std::string_view ProxyAuth = "web_proxy_auth";
constexpr std::string_view ProxyType = "ftp_proxy_type";

// Row n of a group starts at 18 + 25 * n. Fields are 21 high, which leaves 4 pixels between them;
// the fourth row of a group starts at 93 and ends at 114.
constexpr int RowHeight = 25;
constexpr int FirstRow = 18;

// The constructor picks groups by position: the first gets the hint, the third the proxy choice.
// That choice sits in rows 4 and 5, right after the four fields here, so a fifth field would cover
// it.
const std::vector<TGroup> WebGroups = {
    {"PHP Einstellungen", {8, 4, 452, 62}, 90, {{"web_server_path", "edit_serverpath"}}},
    {"mySQL Einstellungen",
     {8, 70, 220, 124},
     78,
     {{"web_host", "edit_host"},
      {"web_username", "edit_username"},
      {"web_pass", "edit_kennwort"},
      {"web_database", "edit_database"}}},
    {"Proxy Einstellungen",
     {236, 70, 224, 180},
     78,
     {{"web_proxy_pass", "edit_proxy_kennwort"},
      {"web_proxy_user", "edit_proxy_username"},
      {"web_proxy_server", "edit_proxy_server"},
      {"web_proxy_port", "edit_proxy_port"}}},
};

// Used by position like WebGroups: the first group gets the hint, the third the list of proxy
// types in row 4, below its four fields.
const std::vector<TGroup> FtpGroups = {
    {"FTP Einstellungen", {8, 4, 452, 62}, 176, {{"ftp_path", "edit_ftp_path"}}},
    {"FTP Login Einstellungen",
     {8, 70, 220, 100},
     78,
     {{"ftp_server", "edit_ftp_host"},
      {"ftp_user", "edit_ftp_username"},
      {"ftp_pass", "edit_ftp_pass"}}},
    {"FTP Proxy Einstellungen",
     {236, 70, 224, 180},
     78,
     {{"ftp_proxy_server", "edit_ftp_proxy_server"},
      {"ftp_proxy_user", "edit_ftp_proxy_username"},
      {"ftp_proxy_pass", "edit_ftp_proxy_kennwort"},
      {"ftp_proxy_port", "edit_ftp_proxy_port"}}},
};

// The setting must be in the settings table, since the result of FindSetting is used unchecked.
std::string_view LabelOf(std::string_view setting) {
    return FindSetting(setting)->Label;
}

// font() gives a copy, so the changed font has to be set again to take effect.
QLabel* BoldLabel(QWidget* parent, std::string_view text, const QRect& place) {
    QLabel* label = MakeLabel(parent, "", ToQt(text), place);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QLabel* HintLabel(QWidget* parent, const char* text, const QRect& place) {
    QLabel* label = MakeLabel(parent, "", ToQt(text), place);
    QFont font = label->font();
    font.setPixelSize(9);
    label->setFont(font);
    return label;
}

// The same place on the three pages. The scroll area of the third ends at 218, just above the
// button. The click is connected by the constructor.
QPushButton* SaveButton(QWidget* page, const char* objectName) {
    auto* button = new QPushButton(ToQt("&Speichern"), page);
    button->setObjectName(objectName);
    button->setGeometry(8, 225, 100, 25);
    return button;
}

// Beside the page's "&Speichern".
QPushButton* TestButton(QWidget* page, const char* objectName) {
    auto* button = new QPushButton(ToQt("Verbindung testen"), page);
    button->setObjectName(objectName);
    // The save button ends at 108, so 116 leaves a gap of 8 pixels.
    button->setGeometry(116, 225, 130, 25);
    return button;
}

// Serves as object name and, with the ampersand doubled, as the tab's text.
constexpr const char* AddedPageTitle = "Export & Zustellung";

} // namespace

// Builds the pages first and connects the signals last: ShowSettingsInUse() reads the fields of
// all pages, so it must not run while some are still unbuilt. No stored value is read here; that
// waits for the window to be shown.
TsettingsForm::TsettingsForm(TWindows&) {
    setObjectName("settingsForm");
    setWindowTitle(ToQt("Einstellungen"));
    MakeToolWindow(this, QSize(476, 315));
    setAutoFillBackground(true);
    // Set before the pages are made, as addPage and SettingsPage() hand this palette on to them.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName("PageControl");
    PageControl->setGeometry(rect());
    PageControl->setDocumentMode(true);
    // Tabs as flat buttons.
    PageControl->setStyleSheet(
        "QTabBar::tab { border: 1px solid #b8c8cb; border-radius: 2px; padding: 3px 12px;"
        " margin: 3px 2px 3px 3px; background: #f2f6f6; }"
        "QTabBar::tab:selected { background: #d6e6e8; border-color: #3f7f8c; }"
        "QTabWidget::pane { border: none; }");

    // Makes one page from its groups and returns the group boxes in the same order, so that the
    // caller can add more to them. The page itself is reached as a box's parent, and the tab
    // widget takes ownership of it.
    auto addPage = [&](const char* title, const std::vector<TGroup>& groups) {
        auto* page = new QWidget;
        page->setObjectName(title);
        page->setAutoFillBackground(true);
        page->setPalette(white);
        std::vector<QGroupBox*> boxes;
        for (const TGroup& g : groups) {
            auto* box = new QGroupBox(ToQt(g.Caption), page);
            boxes.push_back(box);
            box->setGeometry(g.Place);
            int y = FirstRow;
            for (const TField& f : g.Fields) {
                // The 3 pixels centre the label, 15 high, on its field of 21.
                BoldLabel(box, LabelOf(f.Setting), QRect(8, y + 3, g.LabelWidth, 15));
                auto* edit = new QLineEdit(box);
                edit->setObjectName(f.Name);
                edit->setGeometry(8 + g.LabelWidth, y, g.Place.width() - g.LabelWidth - 16, 21);
                if (IsPasswordSetting(f.Setting)) {
                    edit->setEchoMode(QLineEdit::Password);
                    // Qt takes the number as the character code to show for hidden text; 42 is the
                    // asterisk.
                    edit->setStyleSheet("lineedit-password-character: 42");
                }
                Edits[f.Setting] = edit;
                y += RowHeight;
            }
        }
        PageControl->addTab(page, ToQt(title));
        return boxes;
    };

    const std::vector<QGroupBox*> web = addPage("WebServices", WebGroups);
    // Right below the group's one field, which starts at x 98 (8 + 90) and ends at y 39 (18 + 21).
    HintLabel(web[0], "(http://www.ihr-shop.example/velquin/)", QRect(98, 42, 340, 13));
    QGroupBox* proxy = web[2];
    BoldLabel(proxy, LabelOf(ProxyAuth), QRect(8, FirstRow + 4 * RowHeight + 3, 140, 15));
    radio_nein = new QRadioButton(ToQt("Nein"), proxy);
    radio_nein->setObjectName("radio_nein");
    radio_nein->setGeometry(86, FirstRow + 5 * RowHeight, 55, 19);
    radio_ja = new QRadioButton(ToQt("Ja"), proxy);
    radio_ja->setObjectName("radio_ja");
    radio_ja->setGeometry(146, FirstRow + 5 * RowHeight, 50, 19);
    // Radio buttons of one parent exclude each other, so from here on one of the two is on, and
    // Values() needs to look at just one of them.
    radio_nein->setChecked(true);
    // The free row below the groups and the button; its text is wider than the
    // room beside the proxy group.
    check_column_names = new QCheckBox(ToQt(LabelOf(SettingColumnNames)), web[0]->parentWidget());
    check_column_names->setObjectName("check_column_names");
    check_column_names->setGeometry(8, 256, 452, 19);
    // With this entry the box is loaded, saved and greyed together with the table-made ones.
    Checks[std::string(SettingColumnNames)] = check_column_names;
    button_save = SaveButton(web[0]->parentWidget(), "button_save");
    button_test_web = TestButton(web[0]->parentWidget(), "button_test_web");

    const std::vector<QGroupBox*> ftp = addPage("FTPServices", FtpGroups);
    HintLabel(ftp[0], "(/velquin)", QRect(184, 42, 200, 13));
    QGroupBox* ftpProxy = ftp[2];
    BoldLabel(ftpProxy, LabelOf(ProxyType), QRect(8, FirstRow + 4 * RowHeight + 3, 78, 15));
    combo_ftp_proxy_type = new QComboBox(ftpProxy);
    combo_ftp_proxy_type->setObjectName("combo_ftp_proxy_type");
    combo_ftp_proxy_type->setGeometry(86, FirstRow + 4 * RowHeight, 130, 21);
    // In the order of Choices, as the list index is what the dialog values hold for this setting.
    for (const TSettingChoice& choice : FindSetting(ProxyType)->Choices)
        combo_ftp_proxy_type->addItem(ToQt(choice.Entry));
    // Adding entries selected the first one; the list stays without a choice until FormShow() sets
    // the stored one.
    combo_ftp_proxy_type->setCurrentIndex(-1);
    Lists[std::string(ProxyType)] = combo_ftp_proxy_type;
    button_save_ftp = SaveButton(ftp[0]->parentWidget(), "button_save_ftp");
    button_test_ftp = TestButton(ftp[0]->parentWidget(), "button_test_ftp");

    QWidget* added = SettingsPage(SettingTable());
    PageControl->addTab(added, ToQt(AddedPageTitle).replace('&', "&&")); // no mnemonic
    button_save_more = SaveButton(added, "button_save_more");
    button_test_smtp = TestButton(added, "button_test_smtp");

    // Another way of transfer changes which settings are in use, so the fields are greyed anew at
    // once. The list comes from SettingsPage(); at() throws if the table gave it no list there.
    connect(Lists.at(std::string(SettingResultTransfer)), &QComboBox::currentIndexChanged, this,
            [this] { ShowSettingsInUse(); });
    // The three buttons do the same: Values() gathers the fields of all pages, so saving from one
    // page also stores what was typed on the others.
    for (QPushButton* b : {button_save, button_save_ftp, button_save_more})
        connect(b, &QPushButton::clicked, this, GuardedHandler([this] { button_saveClick(); }));
    connect(button_test_web, &QPushButton::clicked, this,
            GuardedHandler([this] { TestConnection(TestGatewayConnection); }));
    connect(button_test_ftp, &QPushButton::clicked, this,
            GuardedHandler([this] { TestConnection(TestFtpConnection); }));
    connect(button_test_smtp, &QPushButton::clicked, this,
            GuardedHandler([this] { TestConnection(TestSmtpConnection); }));
    CenterOnScreen(this);
}

// Places the rows one below the other on a widget inside a scroll area, so the table can grow
// without a change to the layout. Must run after the constructor has set the form's palette, which
// is copied here.
QWidget* TsettingsForm::SettingsPage(std::span<const TSettingRow> table) {
    const QPalette palette = this->palette();
    auto* page = new QWidget;
    page->setObjectName(AddedPageTitle);
    page->setAutoFillBackground(true);
    page->setPalette(palette);
    auto* scroll = new QScrollArea(page);
    scroll->setObjectName("scroll_added");
    scroll->setGeometry(8, 4, 452, 214);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rows = new QWidget;
    rows->setAutoFillBackground(true);
    rows->setPalette(palette);
    // A row ends at 4 + 150 + 270 = 424 and the inner widget at 428. The scroll area is 452 wide
    // and its horizontal bar is off, so 24 pixels remain for the vertical bar.
    constexpr int LabelWidth = 150, FieldWidth = 270;
    int y = 2;
    for (const TSettingRow& row : table) {
        if (row.Field != TSettingField::None) continue; // a place of its own
        const std::string name(row.Name);
        // A row without a label shows its setting name instead.
        BoldLabel(rows, row.Label.empty() ? row.Name : row.Label,
                  QRect(4, y + 3, LabelWidth, 15));
        const QRect place(4 + LabelWidth, y, FieldWidth, 21);
        QWidget* field = nullptr;
        if (row.Kind == TSettingKind::Bool) {
            auto* box = new QCheckBox(rows);
            box->setGeometry(place);
            Checks[name] = box;
            field = box;
        } else if (row.Kind == TSettingKind::Choice) {
            auto* list = new QComboBox(rows);
            // Half the field width to begin with, before the list is fitted to its entries.
            list->setGeometry(place.adjusted(0, 0, -FieldWidth / 2, 0));
            for (const TSettingChoice& choice : row.Choices)
                list->addItem(ToQt(choice.Entry));
            FitListToEntries(*list);
            Lists[name] = list;
            field = list;
        } else {
            auto* edit = new QLineEdit(rows);
            edit->setGeometry(place);
            // The hint, or without one the default, appears in grey while the field is empty. It
            // is not part of the text, so Values() still returns an empty string.
            edit->setPlaceholderText(ToQt(row.Hint.empty() ? row.Default : row.Hint));
            if (row.Kind == TSettingKind::Password) {
                edit->setEchoMode(QLineEdit::Password);
                edit->setStyleSheet("lineedit-password-character: 42");
            }
            Edits[name] = edit;
            field = edit;
        }
        field->setObjectName(QString::fromStdString(name));
        field->setToolTip(ToQt(name + ": " + AllowedSettingText(row)));
        y += RowHeight;
    }
    // The scroll area does not resize its widget by default, so the size has to be set here. Ten
    // rows give y = 252 and a height of 254, more than the visible 214, and the page scrolls.
    rows->resize(4 + LabelWidth + FieldWidth + 4, y + 2);
    scroll->setWidget(rows);
    return page;
}

// Spontaneous show events come from the window system, for instance when a minimised window
// returns. Loading then would overwrite what the user has typed. Guarded keeps exceptions from
// passing through Qt's event handling.
void TsettingsForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) Guarded([this] { FormShow(); });
}

// Loads the stored values and drops anything typed before. The values must hold each name in the
// three maps, as at() throws on a missing one.
void TsettingsForm::FormShow() {
    const TSettingsDialogValues v = ReadSettingsDialogValues();
    for (const auto& [name, edit] : Edits)
        edit->setText(ToQt(v.Texts.at(name)));
    (v.Checks.find(ProxyAuth)->second ? radio_ja : radio_nein)->setChecked(true);
    for (const auto& [name, box] : Checks)
        box->setChecked(v.Checks.at(name));
    for (const auto& [name, list] : Lists)
        list->setCurrentIndex(v.Selected.at(name));
    // Setting the transfer list above may already have triggered this, but with later lists not
    // yet loaded, and not at all if its index stayed the same. This call sees the final values.
    ShowSettingsInUse();
}

// Judges by the values as typed, not by the stored ones. Greyed fields keep their content, and
// Values() still collects it.
void TsettingsForm::ShowSettingsInUse() {
    const TSettingsDialogValues v = Values();
    // Generic because the three maps hold different widget types. Each name must be in the
    // settings table, since FindSetting's result is used unchecked.
    auto show = [&](const auto& fields) {
        for (const auto& [name, field] : fields)
            field->setEnabled(SettingInUse(*FindSetting(name), v));
    };
    show(Edits);
    show(Checks);
    show(Lists);
    // The FTP test follows the server setting: with that not in use, there is nothing to test.
    button_test_ftp->setEnabled(SettingInUse(*FindSetting("ftp_server"), v));
}

// The counterpart of FormShow(): a field has to appear in both, or it is shown and not saved. A
// list without a choice gives -1.
TSettingsDialogValues TsettingsForm::Values() const {
    TSettingsDialogValues v;
    for (const auto& [name, edit] : Edits)
        v.Texts[name] = FromQt(edit->text());
    v.Checks[std::string(ProxyAuth)] = !radio_nein->isChecked();
    for (const auto& [name, box] : Checks)
        v.Checks[name] = box->isChecked();
    for (const auto& [name, list] : Lists)
        v.Selected[name] = list->currentIndex();
    return v;
}

// Runs the given test on the typed values without storing them. The test's text is shown as
// information, or the message of its exception as an error.
void TsettingsForm::TestConnection(std::string (*test)(const TSettingReader&)) {
    const TSettingsDialogValues v = Values();
    // Answers like the stored settings would, but from the fields; an unknown name gives an empty
    // text. It refers to v, so the test must not keep it beyond the call.
    const TSettingReader typed = [&v](std::string_view name) {
        const TSettingRow* row = FindSetting(name);
        return row ? DialogValueText(*row, v) : std::string();
    };
    std::string result;
    TMsgDlgType type = mtInformation;
    try {
        result = test(typed);
    } catch (const std::exception& e) {
        result = e.what();
        type = mtError;
    }
    ShowMessageBox({MessageBoxCaption(type), result, type, mbOKOnly});
}

// The order matters: the values are written first, the user confirms the message, and the restart
// comes last, so a failed write neither claims success nor restarts.
void TsettingsForm::button_saveClick() {
    WriteSettingsDialogValues(Values()); // a refused or wrong value ends here, in the error box
    ShowMessageBox({MessageBoxCaption(mtInformation),
                    "Die Einstellungen wurden gespeichert. Velquin macht nun einen Neustart.",
                    mtInformation, mbOKOnly});
    RestartVelquin();
}

} // namespace velquin::gui
