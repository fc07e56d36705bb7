#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

// A statement's texts may name parameters as ":name"; a run binds a value to
// each, never splicing it into the text (the gateway prepares the statement).

enum class TParamKind { Text, Integer, Decimal, Date, Timestamp };

struct TParamKindInfo {
    TParamKind Kind;
    std::string_view Name; // as written in statement.ini and on the command line
    std::string_view Form; // what a value looks like, for messages and the dialog
};

// Every kind, in the order the dialog offers them.
std::span<const TParamKindInfo> ParamKinds();
const TParamKindInfo& KindInfo(TParamKind kind);
std::optional<TParamKind> FindParamKind(std::string_view name);

// One ":name" in a statement text: where it starts (at the colon), its length
// with the colon, and the name.
struct TParamMark {
    size_t Offset = 0;
    size_t Length = 0;
    std::string Name;
};

// The marks of a text, in order. A mark is a colon followed by letters,
// digits and "_", outside quoted texts ('...', "..." with doubled or
// backslashed quotes), backquoted names and comments (-- and # to the line's
// end, /* ... */); a colon next to another colon ("::") starts none.
std::vector<TParamMark> FindParamMarks(std::string_view sql);

// The built-in parameter: the server's time at the start of this statement's
// last successful run.
inline constexpr std::string_view LastRunParam = "letzter_lauf";

struct TStatementParam {
    std::string Name;
    TParamKind Kind = TParamKind::Text;
    std::optional<std::string> Default; // an expression, evaluated when a run starts

    bool operator==(const TStatementParam&) const = default;
};

// "name:kind[=default]", as --param gives it; a wrong one raises Error.
// letzter_lauf is always of kind zeitpunkt.
TStatementParam ParseParamDeclaration(std::string_view text);
std::string ParamDeclaration(const TStatementParam& param);

// The parameters a run of these texts needs: one per name marked in the
// SELECT part, then the FROM part, in the order of first appearance; kind and
// default from the declarations, else text without a default.
std::vector<TStatementParam> ParamsOfTexts(std::string_view select, std::string_view from,
                                           const std::vector<TStatementParam>& declared);

// A date expression as YYYY-MM-DD: heute, gestern, monatsanfang, monatsende,
// jahresanfang, wochenanfang (Monday), each with an optional "-N" or "+N"
// (days for heute and gestern, weeks for wochenanfang, months for
// monatsanfang and monatsende, years for jahresanfang), or a date as
// YYYY-MM-DD or TT.MM.JJJJ. Letter case does not count. nullopt when it is
// none of these.
std::optional<std::string> EvaluateDate(std::string_view expression,
                                        std::chrono::year_month_day today);

// The value a run sends for the parameter: the expression checked against
// the kind and brought to MySQL's form (dates YYYY-MM-DD, points in time
// YYYY-MM-DD HH:MM:SS, decimals with "."). One that does not fit raises Error
// naming parameter, value and the expected form.
std::string ParamValue(const TStatementParam& param, std::string_view expression,
                       std::chrono::year_month_day today);

// A parameter with the value a run binds to it.
struct TParamValue {
    std::string Name;
    TParamKind Kind = TParamKind::Text;
    std::string Value;

    bool operator==(const TParamValue&) const = default;
};

// The values of a run: each parameter's given expression, else for
// letzter_lauf the stored mark, else its default. A parameter without any,
// or a given name that is no parameter, raises Error.
std::vector<TParamValue> ResolveParams(const std::vector<TStatementParam>& params,
                                       const std::map<std::string, std::string>& given,
                                       const std::optional<std::string>& lastRun,
                                       std::chrono::year_month_day today);

// "name=value" of --param, split at its first "="; one without "=" raises
// Error.
std::pair<std::string, std::string> SplitAssignment(std::string_view text);

// Today on the local calendar.
std::chrono::year_month_day LocalToday();

} // namespace velquin
