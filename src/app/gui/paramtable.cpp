/*
 * Keeps an editable table of parameters in step with a statement's texts. Load rebuilds the rows
 * from the texts and a list of declarations; Retext passes the present rows back in as that list,
 * so what the user entered carries over. The cells hold the data: Rows() reads them back, and
 * Params() adds the check of the defaults.
 */
#include "app/gui/paramtable.h"

#include "app/gui/GuiSupport.h"

#include <QComboBox>
#include <QHeaderView>

namespace velquin::gui {

namespace {
// The order matches the header labels and the column count of 3 set in the constructor.
enum Column { NameColumn, KindColumn, DefaultColumn };
} // namespace

TParamTable::TParamTable(QWidget* parent) : QTableWidget(0, 3, parent) {
    setObjectName("ParamsTable");
    setHorizontalHeaderLabels({ToQt("Parameter"), ToQt("Art"), ToQt("Vorgabe")});
    horizontalHeader()->setSectionResizeMode(DefaultColumn, QHeaderView::Stretch);
    verticalHeader()->hide();
    setFrameStyle(QFrame::Box | QFrame::Plain);
}

void TParamTable::Load(const std::vector<TStatementParam>& declared, const std::string& select,
                       const std::string& from) {
    const std::vector<TStatementParam> params = ParamsOfTexts(select, from, declared);
    // Going through zero rows drops the old items and kind lists, so no cell of the former rows
    // survives.
    setRowCount(0);
    setRowCount(static_cast<int>(params.size()));
    for (int row = 0; row < rowCount(); ++row) {
        const TStatementParam& p = params[static_cast<size_t>(row)];
        auto* name = new QTableWidgetItem(ToQt(":" + p.Name));
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        setItem(row, NameColumn, name);
        auto* kind = new QComboBox(this);
        // Entries are added in the order of ParamKinds(), because Rows() uses the list's index to
        // look the kind up there.
        for (const TParamKindInfo& info : ParamKinds()) {
            kind->addItem(ToQt(info.Name));
            if (info.Kind == p.Kind) kind->setCurrentIndex(kind->count() - 1);
        }
        kind->setEnabled(p.Name != LastRunParam); // always a point in time
        setCellWidget(row, KindColumn, kind);
        // The item is set even without a default, since Rows() reads this cell without testing for
        // null.
        setItem(row, DefaultColumn, new QTableWidgetItem(ToQt(p.Default.value_or(""))));
    }
}

void TParamTable::Retext(const std::string& select, const std::string& from) {
    Load(Rows(), select, from);
}

std::vector<TStatementParam> TParamTable::Rows() const {
    std::vector<TStatementParam> params;
    for (int row = 0; row < rowCount(); ++row) {
        TStatementParam p;
        // Drops the colon that Load put in front: \":von\" becomes \"von\".
        p.Name = FromQt(item(row, NameColumn)->text()).substr(1);
        p.Kind =
            ParamKinds()[static_cast<size_t>(
                             static_cast<QComboBox*>(cellWidget(row, KindColumn))->currentIndex())]
                .Kind;
        const std::string value = FromQt(item(row, DefaultColumn)->text());
        // An empty cell means no default, so a declared default of empty text comes back as none.
        if (!value.empty()) p.Default = value;
        params.push_back(p);
    }
    return params;
}

// Rows without a default are not checked. The first wrong default raises, and the caller gets no
// list.
std::vector<TStatementParam> TParamTable::Params() const {
    std::vector<TStatementParam> params = Rows();
    for (const TStatementParam& p : params)
        if (p.Default) ParamValue(p, *p.Default, LocalToday()); // raises for a wrong one
    return params;
}

} // namespace velquin::gui
