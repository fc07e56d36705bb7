#pragma once

#include "app/core/StatementParams.h"

#include <QTableWidget>
#include <string>
#include <vector>

namespace velquin::gui {

// The statement editor's table of parameters: one row per name the texts
// mark, with its kind (a list) and its default (empty: none).
class TParamTable : public QTableWidget {
    Q_OBJECT
public:
    explicit TParamTable(QWidget* parent);

    // The rows for the texts, with the kinds and defaults of `declared`.
    void Load(const std::vector<TStatementParam>& declared, const std::string& select,
              const std::string& from);
    // The texts changed: rows for their marks, keeping what the rows hold.
    void Retext(const std::string& select, const std::string& from);
    // The rows as declarations; a default that does not fit its kind raises
    // Error.
    std::vector<TStatementParam> Params() const;

private:
    // The rows as they stand, without checking the defaults.
    std::vector<TStatementParam> Rows() const;
};

} // namespace velquin::gui
