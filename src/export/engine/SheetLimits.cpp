#include "export/engine/SheetLimits.h"

#include "platform/Error.h"

#include <fmt/format.h>

namespace velquin {

void CheckSheetSize(const TSheetLimits& Limits, int Rows, int Columns, bool CanSplit) {
    if (Rows > Limits.MaxRows)
        throw Error(fmt::format(
            "{} fasst h\xF6"
            "chstens {} Zeilen, dieser Export braucht {}. {}",
            Limits.Format, Limits.MaxRows, Rows,
            CanSplit ? "Mit RowsPerFile (velquin-cli: --rows-per-file) l\xE4sst er sich auf "
                       "mehrere Dateien verteilen."
                     : "Exportieren Sie weniger Datens\xE4tze oder w\xE4hlen Sie ein Format, das "
                       "sich mit RowsPerFile (velquin-cli: --rows-per-file) auf mehrere Dateien "
                       "verteilen l\xE4sst."));
    if (Columns > Limits.MaxColumns)
        throw Error(fmt::format("{} fasst h\xF6"
                                "chstens {} Spalten, dieser Export braucht {}. Exportieren Sie "
                                "weniger Spalten oder w\xE4hlen Sie ein Format ohne diese Grenze, "
                                "etwa Text.",
                                Limits.Format, Limits.MaxColumns, Columns));
}

} // namespace velquin
