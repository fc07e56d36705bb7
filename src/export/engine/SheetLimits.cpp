#include "export/engine/SheetLimits.h"

#include "platform/Cp1252Literal.h"
#include "platform/Error.h"

#include <fmt/format.h>

namespace velquin {

void CheckSheetSize(const TSheetLimits& Limits, int Rows, int Columns, bool CanSplit) {
    if (Rows > Limits.MaxRows)
        throw Error(fmt::format(
            "{} fasst höchstens {} Zeilen, dieser Export braucht {}. {}"_cp1252, Limits.Format,
            Limits.MaxRows, Rows,
            CanSplit ? "Mit RowsPerFile (velquin-cli: --rows-per-file) lässt er sich auf "
                       "mehrere Dateien verteilen."_cp1252
                     : "Exportieren Sie weniger Datensätze oder wählen Sie ein Format, das "
                       "sich mit RowsPerFile (velquin-cli: --rows-per-file) auf mehrere Dateien "
                       "verteilen lässt."_cp1252));
    if (Columns > Limits.MaxColumns)
        throw Error(fmt::format("{} fasst höchstens {} Spalten, dieser Export braucht {}. "
                                "Exportieren Sie weniger Spalten oder wählen Sie ein Format ohne "
                                "diese Grenze, etwa Text."_cp1252,
                                Limits.Format, Limits.MaxColumns, Columns));
}

} // namespace velquin
