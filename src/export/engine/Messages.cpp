/*
 * Turns a message number into its built-in text by binary search over a constant table. The table
 * is built at compile time and its order is checked there too, so the lookup relies on that order
 * without testing it at run time. A number that has no row yields an empty string instead of an
 * error. Nothing here changes after compilation, so calls share no mutable state and may come in
 * any order. Placeholders in a text are returned as they stand, and filling them in is left to the
 * caller.
 */
#include "export/engine/Messages.h"

#include "platform/Cp1252Literal.h"

#include <algorithm>
#include <iterator>

namespace velquin {

namespace {

// The built-in German texts, in the order of their numbers; the numbers
// without a row have the empty text.
struct TMessageText {
    // The sort and search key. Both the compile-time order check and the lookup reach it through
    // the projection &TMessageText::Id, so they compare rows by the enum's numeric value and never
    // by text.
    Msg Id;
    // Points at constant character data that lives as long as the program, so a row owns nothing
    // and needs no release. It must not be null, because the lookup builds a std::string from it.
    const char* Text;
};

// Rows must stay in ascending order of their Msg value, so a new message goes at its number's
// place and not simply at the end. Gaps are allowed: 20 is followed by 22, and 47 by 50. Texts
// with letters outside ASCII carry the _cp1252 suffix; a new text with umlauts or ß needs it as
// well to match its neighbours. Keep %s and %d when rewording, as in "Schritt %d von %d", since
// they mark where values are inserted.
constexpr TMessageText kMessages[] = {
    {Msg::PropertyNotSpecified, "Die Eigenschaft %s wurde nicht spezifiziert."},
    {Msg::GridFieldTypesUnsupported,
     "Zugeordnetes Tabellengitter (%s) enthält nicht unterstüzte Feldtypen"_cp1252},
    {Msg::ExportedToFile, "Der Datenexport in die Datei %s wurde erfolgreich beendet."},
    {Msg::ExportFailed, "Fehler beim Datenexport."},
    {Msg::ExportDone, "Der Datenexport wurde erfolgreich beendet."},
    {Msg::CannotCreateFile, "Es ist unmöglich die Datei %s zu erzeugen."_cp1252},
    {Msg::GeneratedBy, "Die Exportdaten wurden von Tarvex generiert"},
    {Msg::FileExistsReplace, "Die Datei %s existiert bereits. Soll diese ersetzt werden?"},
    {Msg::Exporting, "Exportiere..."},
    {Msg::CannotCreateProgressWindow, "Kann den Prozess-Dialog nicht erzeugen"},
    {Msg::SetupCaption, "Einstellen Datenexport"},
    {Msg::OkButton, "&OK"},
    {Msg::CancelButton, "&Abbruch"},
    {Msg::BackButton, "< &Zurück"_cp1252},
    {Msg::NextButton, "&Nächster >"_cp1252},
    {Msg::ExportButton, "Exportiere"},
    {Msg::CancelledByUser, "Datenexport wurde vom Benutzer abgebrochen."},
    {Msg::WizardCaption, "Datenexport-Experte"},
    {Msg::StepOf, "Schritt %d von %d"},
    {Msg::WizardIncomplete,
     "Der Experte ist nicht komplett. Wenn Sie den Experten jetzt beenden, wird der neue Export "
     "nicht erzeugt. Experten beenden?"},
    {Msg::WizardIntro,
     "Dieser Experte erlaubt die Spezifikation von Details, wie die Daten exportiert werden "
     "sollen. Welches Export-Format möchten Sie wählen?"_cp1252},
    {Msg::SeparatorPrompt,
     "Welches Zeichen trennt Ihre Felder? Wählen Sie das passende Trennzeichen."_cp1252},
    {Msg::ColumnsPrompt,
     "Sie können für die exportierten Spalten spezielle Eigenschaften definieren."_cp1252},
    {Msg::HeaderFooterPrompt,
     "Sie können eine benutzerdefinierte Kopf- und Fußzeile in die Datei einfügen"_cp1252},
    {Msg::WizardReady,
     "Das sind alle Informationen, die der Experte benötigt, um Daten zu exportieren."_cp1252},
    {Msg::HeaderLabel, "Kopfzeile"},
    {Msg::FooterLabel, "Fußzeile"_cp1252},
    {Msg::TableTypeGroup, " Tabellen-Typ "},
    {Msg::TypeParadox, "Paradox Datei (*.db)"},
    {Msg::TypeDBase, "DBase Datei (*.dbf)"},
    {Msg::TypeText, "Text Datei (*.txt)"},
    {Msg::TypeHTML, "HTML Datei (*.htm)"},
    {Msg::TypeXLS, "Excel Tabelle (*.xls)"},
    {Msg::TypeExcel, "Excel Datei (*.xls)"},
    {Msg::TypeWord, "Word Datei (*.doc)"},
    {Msg::TypeSYLK, "SYLK (Symbolic Link) (*.slk)"},
    {Msg::TypeDIF, "DIF (Data Interchange Format) (*.dif)"},
    {Msg::TypeLotus, "Lotus 1-2-3 Datei (*.wk1)"},
    {Msg::TypeQuattro, "Quattro Pro Datei (*.wq1)"},
    {Msg::TypeSQL, "SQL script Datei (*.sql)"},
    {Msg::TypeXML, "XML Datei (*.xml)"},
    {Msg::TypeAccess, "MS Access Datenbank (*.mdb)"},
    {Msg::TypeClipboard, "MS Windows clipboard"},
    {Msg::TypeRTF, "Rich Text format (*.rtf)"},
    {Msg::TypeSPSS, "SPSS format (*.sav)"},
    {Msg::TypePDF, "Adobe Acrobat Document (*.pdf)"},
    {Msg::TypeLDIF, "LDAP Data Interchange Format (*.ldif)"},
    {Msg::CharacterSetLabel, "Zeichensatz:"},
    {Msg::SelectedRecordsOnly, "nur selektierte Datensätze"_cp1252},
    {Msg::IncludeColumnTitles, "inklusive Spaltentitel"},
    {Msg::IncludeFieldNames, "Inklusive Feldnamen in der ersten Reihe"},
    {Msg::BlankIfZero, "leer, wenn null"},
    {Msg::ActionAfterExport, "Aktion nach Export"},
    {Msg::ActionNone, "keine"},
    {Msg::ActionOpenFile, "Export-Datei öffnen"_cp1252},
    {Msg::ActionEMail, "E-Mail mit Export-Datei als Anhang"},
    {Msg::SeparatorGroup, " Feld-Trennzeichen "},
    {Msg::SeparatorTab, "Tabulator"},
    {Msg::SeparatorSemicolon, "Semilkolon"},
    {Msg::SeparatorComma, "Komma"},
    {Msg::SeparatorSpace, "Leerzeichen"},
    {Msg::SeparatorOther, "Anderes Zeichen:"},
    {Msg::FixedLength, "feste Länge der Spalten"_cp1252},
    {Msg::DelimitedChoice, "&Getrennt - Zeichen wie Komma oder Tabulator trennen jedes Feld"},
    {Msg::FixedLengthChoice,
     "Feste &Länge - Felder angeordnet in Spalten, jeweils getrennt durch Leerzeichen"_cp1252},
    {Msg::ExportFileLabel, "Exportdatei:"},
    {Msg::ChooseExportFile, "Wählen Sie eine Datei für den Datenexport"_cp1252},
    {Msg::AllFilesFilter, "Alle Dateien (*.*)|*.*"},
    {Msg::TableNameLabel, "Tabellenname:"},
    {Msg::TitleGroup, " Titel "},
    {Msg::DataGroup, " Daten "},
    {Msg::CaptionLabel, "Beschriftung:"},
    {Msg::AlignmentLabel, "Ausrichtung:"},
    {Msg::ColorLabel, "Farbe:"},
    {Msg::FontLabel, "Schrift:"},
    {Msg::WidthLabel, "Breite:"},
    {Msg::Characters, "Zeichen"},
    {Msg::AlignLeft, "links"},
    {Msg::AlignRight, "rechts"},
    {Msg::AlignCenter, "zentriert"},
    {Msg::ExportDefinitions, "Exportdefinitionen..."},
    {Msg::RecordSeparatorLabel, "Datensatz-Trenner:"},
    {Msg::TextQualifierLabel, "Texterkennung:"},
    {Msg::QualifierNone, "keiner"},
    {Msg::RecordsPerFile, "Datensätze per Datei"_cp1252},
    {Msg::ChooseLayout, "Wählen Sie das gewünschte Layout"_cp1252},
    {Msg::LayoutGroup, " Layout "},
    {Msg::LayoutColumnar, "säulenartig"_cp1252},
    {Msg::LayoutReversedColumnar, "umgekehrt säulenartig"_cp1252},
    {Msg::LayoutTabular, "tabellenförmig"_cp1252},
    {Msg::ColorStyleLabel, "Farbstil:"},
    {Msg::SelectAll, "&Alles selektieren"},
    {Msg::DeselectAll, "Alles &deselektieren"},
    {Msg::InvertSelection, "Selektion &umkehren"},
    {Msg::BlankLineAfterFieldNames, "Leerzeile nach Feldnamen anhängen"_cp1252},
    {Msg::Preview, "Vorschau"},
    {Msg::DateTimeNumbersGroup, " Datum, Zeit und Zahlen "},
    {Msg::DateOrderLabel, "Datums&reihenfolge:"},
    {Msg::OrderMDY, "MTJ"},
    {Msg::OrderDMY, "TMJ"},
    {Msg::OrderYMD, "JMT"},
    {Msg::OrderYDM, "JTM"},
    {Msg::OrderDYM, "TJM"},
    {Msg::OrderMYD, "MJT"},
    {Msg::DateSeparatorLabel, "Datums-Be&grenzer:"},
    {Msg::TimeSeparatorLabel, "Zeit-Begren&zer:"},
    {Msg::FourDigitYear, "&Jahre vierstellig"},
    {Msg::LeadingZerosInDate, "Führende &Nullen im Datum"_cp1252},
    {Msg::DecimalSeparatorLabel, "&Dezimaltrennzeichen:"},
    {Msg::ThousandSeparatorLabel, "&Tausendertrennzeichen:"},
    {Msg::CurrencySymbolLabel, "&W?hrungs Symbol:"},
    {Msg::BooleanValuesLabel, "Boolsche Werte:"},
    {Msg::CustomFormatsHint, "You can define any custom data formats."},
    {Msg::MergeWithExistingFile, "Mit bestehender Datei zusammenfügen"_cp1252},
};
// Stops the build when a row is out of order, which would otherwise make the binary search miss
// existing rows without any sign. Equal neighbours still pass this check: with two rows for one
// number, the lookup would return the first and the second would never be seen.
static_assert(std::ranges::is_sorted(kMessages, {}, &TMessageText::Id));

} // namespace

// Returns a fresh string that the caller owns and may alter without touching the table. Any int
// converted to Msg is acceptable, including negative ones and those past the last row.
std::string BuiltInMessage(Msg Id) {
    // Finds the first row whose number is not less than Id, which need not be an exact match. Id
    // 18 lands on its own row, 21 lands on the row for 22, and 117 gives the end of the table. The
    // result is a plain pointer because kMessages is a built-in array.
    const auto* row = std::ranges::lower_bound(kMessages, Id, {}, &TMessageText::Id);
    // The end test has to come first, since the end pointer must not be dereferenced. The
    // comparison of numbers then rejects a near hit: for 21 the row found holds 22, so the result
    // is empty and not the text of the next message.
    return row != std::end(kMessages) && row->Id == Id ? row->Text : "";
}

} // namespace velquin
