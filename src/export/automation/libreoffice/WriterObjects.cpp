// "Word.Application" carried out by LibreOffice Writer through the document
// API: documents are text documents; Word's character positions, ranges,
// tables and inline pictures map onto text cursors, text tables and
// graphic objects.

#include "export/automation/libreoffice/UnoSupport.h"
#include "platform/Error.h"

#include <algorithm>
#include <cmath>
#include <com/sun/star/awt/FontSlant.hpp>
#include <com/sun/star/awt/FontUnderline.hpp>
#include <com/sun/star/awt/FontWeight.hpp>
#include <com/sun/star/awt/Size.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/beans/XPropertySetInfo.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/document/XUndoManager.hpp>
#include <com/sun/star/document/XUndoManagerSupplier.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/graphic/GraphicProvider.hpp>
#include <com/sun/star/graphic/XGraphic.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/style/ParagraphAdjust.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/text/ControlCharacter.hpp>
#include <com/sun/star/text/HoriOrientation.hpp>
#include <com/sun/star/text/TableColumnSeparator.hpp>
#include <com/sun/star/text/TextContentAnchorType.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextContent.hpp>
#include <com/sun/star/text/XTextCursor.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/text/XTextTable.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <functional>
#include <map>
#include <numeric>
#include <utility>
#include <set>

namespace velquin::office {

using namespace com::sun::star;
using rtl::OUString;

namespace {

constexpr double kPointIn100thMM = 2540.0 / 72.0;
// Held-back cell writes carried out at once, at most: about 128 rows of
// eight columns, one office call for their texts.
constexpr size_t kBlockCells = 1024;

uno::Reference<beans::XPropertySet> Props(const uno::Reference<uno::XInterface>& object) {
    return uno::Reference<beans::XPropertySet>(object, uno::UNO_QUERY_THROW);
}

// Word's colour indexes as RGB colours ($RRGGBB).
sal_Int32 IndexColor(int index) {
    static const sal_Int32 colors[] = {0x000000, 0x000000, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFF00FF,
                                       0xFF0000, 0xFFFF00, 0xFFFFFF, 0x000080, 0x008080, 0x008000,
                                       0x800080, 0x800000, 0x808000, 0x808080, 0xC0C0C0};
    if (index < 1 || index > 16)
        throw Error("Der Farbindex " + std::to_string(index) + " ist ung\xFCltig.");
    return colors[index];
}

// "\r\n" inside a text becomes one line end.
OUString TextToUno(std::string text) {
    for (size_t p; (p = text.find("\r\n")) != std::string::npos;)
        text.replace(p, 2, "\n");
    return ToUno(text);
}

class WriterApp;

// Cell writes of a table held back by the document: text, character
// properties and the paragraph adjustment of each cell, the last value of a
// property winning. A table made here starts with empty cells; a cell written
// any other way is Direct and written directly from then on.
struct TableCells {
    using Position = std::pair<sal_Int32, sal_Int32>; // row, column, from 0
    using Format = std::vector<std::pair<OUString, uno::Any>>; // sorted by name
    struct Cell {
        OUString Text;
        TableCells::Format Format;

        void Set(const OUString& name, const uno::Any& value) {
            const auto at = std::lower_bound(Format.begin(), Format.end(), name,
                                             [](const auto& p, const OUString& n) { return p.first < n; });
            if (at != Format.end() && at->first == name)
                at->second = value;
            else
                Format.emplace(at, name, value);
        }
    };

    TableCells(uno::Reference<text::XTextTable> table, sal_Int32 rows, sal_Int32 columns)
        : Table(std::move(table)), Rows(rows), Columns(columns) {}

    uno::Reference<text::XTextTable> Table;
    sal_Int32 Rows, Columns;
    sal_Int32 Made = std::min(Rows, sal_Int32(2)); // rows the office has
    std::map<Position, Cell> Pending;
    // The formats of cells written, set when the table is complete: then
    // mostly a column at a time (a call costs time with the table's rows).
    std::map<Position, Format> Formats;
    std::set<Position> Direct;

    bool Buffers(const Position& at) const { return !Direct.count(at); }
    // Gives the office's table its rows up to `row`, made as copies of its
    // last row before that one, so that rows share a box format only while
    // they are written a block at a time (giving a cell a box format of its
    // own costs time with the rows that share it).
    void Grow(sal_Int32 row) {
        const sal_Int32 made = std::min(std::max(Made, row + 2), Rows);
        if (made == Made) return;
        Table->getRows()->insertByIndex(Made - 1, made - Made);
        Made = made;
    }
    void Complete() { Grow(Rows - 1); }
    // Writes the pending texts; `complete` completes the table, formats included.
    void Flush(bool complete);
    bool Flushed(bool complete) const {
        return Pending.empty() && (!complete || (Made == Rows && Formats.empty()));
    }
};

// A document.
class WriterDoc : public Dispatch {
public:
    WriterDoc(std::shared_ptr<WriterApp> app, uno::Reference<lang::XComponent> component,
              uno::Reference<uno::XComponentContext> context)
        : Dispatch("Document"), App(std::move(app)), Context(std::move(context)),
          Doc(component, uno::UNO_QUERY_THROW), component_(std::move(component)) {
        // Nothing here is undone; recording it costs a copy of a table's
        // structure for every row inserted.
        uno::Reference<document::XUndoManagerSupplier>(Doc, uno::UNO_QUERY_THROW)
            ->getUndoManager()
            ->lock();
    }

    std::weak_ptr<WriterApp> App;
    uno::Reference<uno::XComponentContext> Context;
    uno::Reference<text::XTextDocument> Doc;

    bool Open() const { return component_.is(); }
    void Close();
    uno::Reference<lang::XMultiServiceFactory> Factory() const {
        return uno::Reference<lang::XMultiServiceFactory>(Doc, uno::UNO_QUERY_THROW);
    }
    // A table of the document whose cell writes are held back.
    std::shared_ptr<TableCells> Track(uno::Reference<text::XTextTable> table, sal_Int32 rows,
                                      sal_Int32 columns) {
        tables_.push_back(std::make_shared<TableCells>(std::move(table), rows, columns));
        return tables_.back();
    }
    // Carries out the held-back cell writes, and completes the tables:
    // anything that reads or changes the document otherwise calls this first.
    void Flush(bool complete = true) {
        if (std::all_of(tables_.begin(), tables_.end(),
                        [&](const auto& t) { return t->Flushed(complete); }))
            return;
        // Without the layout following every cell.
        const uno::Reference<frame::XModel> model(Doc, uno::UNO_QUERY_THROW);
        model->lockControllers();
        try {
            for (const auto& t : tables_)
                t->Flush(complete);
        } catch (...) {
            model->unlockControllers();
            throw;
        }
        model->unlockControllers();
    }

protected:
    OleVariant Handle(const Request& r) override;

private:
    uno::Reference<lang::XComponent> component_;
    std::vector<std::shared_ptr<TableCells>> tables_;
};

// "Word.Application".
class WriterApp : public Application {
public:
    WriterApp() : Application("Word.Application") {}
    std::vector<std::shared_ptr<WriterDoc>> Docs; // open ones; the last is the active one

    std::shared_ptr<WriterDoc> Load(const OUString& url) {
        auto doc = std::make_shared<WriterDoc>(Self<WriterApp>(), TheOffice().Load(url),
                                               TheOffice().Context());
        Docs.push_back(doc);
        return doc;
    }

protected:
    OleVariant Handle(const Request& r) override;

private:
    bool visible_ = false;
};

class WriterDocs : public Dispatch {
public:
    explicit WriterDocs(std::shared_ptr<WriterApp> app)
        : Dispatch("Documents"), app_(std::move(app)) {}

protected:
    OleVariant Handle(const Request& r) override {
        if (r.Is("add")) return OleVariant(OleObjectRef(app_->Load("private:factory/swriter")));
        if (r.Is("open"))
            return OleVariant(OleObjectRef(app_->Load(FileUrl(r.Text(0, "FileName")))));
        if (r.Is("count")) return OleVariant(static_cast<int>(app_->Docs.size()));
        Unknown(r);
    }

private:
    std::shared_ptr<WriterApp> app_;
};

// A range of a text: the whole text of the document body or of a table
// cell, or the characters from Start to End of the body (Word's character
// positions, every paragraph end counting one). Character formatting set on
// a range also covers the text inserted into it later, as in Word.
class WriterRange : public Dispatch {
public:
    WriterRange(std::shared_ptr<WriterDoc> doc, uno::Reference<text::XText> text, int start = -1,
                int end = -1)
        : Dispatch("Range"), Doc(std::move(doc)), text_(std::move(text)), start_(start), end_(end) {}
    // The whole text of a table cell, whose writes the table holds back.
    WriterRange(std::shared_ptr<WriterDoc> doc, std::shared_ptr<TableCells> table,
                TableCells::Position at)
        : Dispatch("Range"), Doc(std::move(doc)), start_(-1), end_(-1), table_(std::move(table)),
          at_(at) {}

    std::shared_ptr<WriterDoc> Doc;

    // A cursor selecting the range.
    uno::Reference<text::XTextCursor> Cursor() {
        auto cursor = TheText()->createTextCursor();
        cursor->gotoStart(false);
        if (start_ < 0) {
            cursor->gotoEnd(true);
            return cursor;
        }
        if (!Move(cursor, start_, false)) cursor->gotoEnd(false);
        if (!Move(cursor, end_ - start_, true)) cursor->gotoEnd(true);
        return cursor;
    }
    // Character properties: set now and kept for text inserted later.
    void SetCharacter(const OUString& name, const uno::Any& value) {
        character_[name] = value;
        if (Buffered())
            table_->Pending[at_].Set(name, value);
        else
            Props(Cursor())->setPropertyValue(name, value);
    }
    // The text, reached in the office after the held-back cell writes; a
    // cell reached so is written directly from then on.
    const uno::Reference<text::XText>& TheText() {
        Doc->Flush();
        if (!text_.is()) {
            table_->Direct.insert(at_);
            const uno::Reference<table::XCellRange> cells(table_->Table, uno::UNO_QUERY_THROW);
            text_.set(cells->getCellByPosition(at_.second, at_.first), uno::UNO_QUERY_THROW);
        }
        return text_;
    }

protected:
    OleVariant Handle(const Request& r) override;

private:
    static bool Move(const uno::Reference<text::XTextCursor>& cursor, int count, bool expand) {
        for (; count > 0; count -= 0x7FFF)
            if (!cursor->goRight(static_cast<sal_Int16>(std::min(count, 0x7FFF)), expand))
                return false;
        return true;
    }
    int Length() { return TheText()->getString().getLength(); }
    void SetParagraphAdjust(int wordAlignment);
    bool Buffered() const { return !text_.is() && table_->Buffers(at_); }

    uno::Reference<text::XText> text_; // of a cell: once reached
    int start_, end_;
    std::map<OUString, uno::Any> character_;
    std::shared_ptr<TableCells> table_; // of a cell range
    TableCells::Position at_;
};

class WriterParagraphFormat : public Dispatch {
public:
    explicit WriterParagraphFormat(std::function<void(int)> setAlignment)
        : Dispatch("ParagraphFormat"), setAlignment_(std::move(setAlignment)) {}

protected:
    OleVariant Handle(const Request& r) override {
        if (!r.Is("alignment") || !r.IsPut()) Unknown(r);
        setAlignment_(static_cast<int>(r.Value().AsInteger()));
        return {};
    }

private:
    std::function<void(int)> setAlignment_;
};

class WriterFont : public Dispatch {
public:
    explicit WriterFont(std::shared_ptr<WriterRange> range)
        : Dispatch("Font"), range_(std::move(range)) {}

protected:
    OleVariant Handle(const Request& r) override {
        if (!r.IsPut()) Unknown(r);
        const OleVariant& v = r.Value();
        if (r.Is("name"))
            range_->SetCharacter("CharFontName", uno::Any(ToUno(v.AsString())));
        else if (r.Is("size"))
            range_->SetCharacter("CharHeight", uno::Any(static_cast<float>(v.AsDouble())));
        else if (r.Is("colorindex"))
            range_->SetCharacter("CharColor",
                                 uno::Any(IndexColor(static_cast<int>(v.AsInteger()))));
        else
            Unknown(r);
        return {};
    }

private:
    std::shared_ptr<WriterRange> range_;
};

// A table cell; its Range is the cell's whole text.
class WriterCell : public Dispatch {
public:
    WriterCell(std::shared_ptr<WriterDoc> doc, std::shared_ptr<TableCells> table,
               TableCells::Position at)
        : Dispatch("Cell"), doc_(std::move(doc)), table_(std::move(table)), at_(at) {}

protected:
    OleVariant Handle(const Request& r) override {
        if (!r.Is("range")) Unknown(r);
        if (!range_) range_ = std::make_shared<WriterRange>(doc_, table_, at_);
        return OleVariant(OleObjectRef(range_));
    }

private:
    std::shared_ptr<WriterDoc> doc_;
    std::shared_ptr<TableCells> table_;
    TableCells::Position at_;
    std::shared_ptr<WriterRange> range_;
};

// A table and its columns. Word column widths are absolute; Writer keeps the
// table width and the column borders, so both are set from the widths. A
// Writer table cannot be wider than the page (its Word filter merges the
// columns beyond it), so a wider one is fitted to the width it was made
// with, the page's, keeping the proportions.
class WriterTable : public Dispatch {
public:
    WriterTable(std::shared_ptr<WriterDoc> doc, std::shared_ptr<TableCells> cells)
        : Dispatch("Table"), doc_(std::move(doc)), cells_(std::move(cells)), table_(cells_->Table) {}

    void SetWidth(int column, double points) {
        if (points <= 0)
            throw Error("Der Wert liegt au\xDF"
                        "erhalb des zul\xE4ssigen Bereichs.");
        const auto props = Props(table_);
        const sal_Int32 count = table_->getColumns()->getCount();
        if (column < 1 || column > count)
            throw Error("Die Spalte " + std::to_string(column) + " gibt es nicht.");
        if (widths_.empty()) {
            sal_Int32 width = 0;
            props->getPropertyValue("Width") >>= width;
            pageWidth_ = width;
            widths_.assign(static_cast<size_t>(count), static_cast<double>(width) / count);
        }
        widths_[static_cast<size_t>(column - 1)] = points * kPointIn100thMM;
        const double total = std::accumulate(widths_.begin(), widths_.end(), 0.0);
        sal_Int16 relative = 0;
        props->getPropertyValue("TableColumnRelativeSum") >>= relative;
        uno::Sequence<text::TableColumnSeparator> separators(count - 1);
        double position = 0;
        for (sal_Int32 i = 0; i + 1 < count; ++i) {
            position += widths_[static_cast<size_t>(i)];
            separators.getArray()[i].Position =
                static_cast<sal_Int16>(std::lround(position / total * relative));
            separators.getArray()[i].IsVisible = true;
        }
        props->setPropertyValue("HoriOrient", uno::Any(text::HoriOrientation::LEFT));
        props->setPropertyValue(
            "Width", uno::Any(static_cast<sal_Int32>(std::lround(std::min(total, pageWidth_)))));
        props->setPropertyValue("TableColumnSeparators", uno::Any(separators));
    }

protected:
    OleVariant Handle(const Request& r) override;

private:
    std::shared_ptr<WriterDoc> doc_;
    std::shared_ptr<TableCells> cells_;
    uno::Reference<text::XTextTable> table_;
    std::vector<double> widths_; // 1/100 mm
    double pageWidth_ = 0;       // the table's width when made, 1/100 mm
};

class WriterColumn : public Dispatch {
public:
    WriterColumn(std::shared_ptr<WriterTable> table, int index)
        : Dispatch("Column"), table_(std::move(table)), index_(index) {}

protected:
    OleVariant Handle(const Request& r) override {
        if (!r.Is("setwidth")) Unknown(r);
        table_->SetWidth(index_, r.Arg(0, "ColumnWidth").AsDouble());
        return {};
    }

private:
    std::shared_ptr<WriterTable> table_;
    int index_;
};

class WriterColumns : public Dispatch {
public:
    explicit WriterColumns(std::shared_ptr<WriterTable> table)
        : Dispatch("Columns"), table_(std::move(table)) {}

protected:
    OleVariant Handle(const Request& r) override {
        if (!r.Is("item")) Unknown(r);
        return Make<WriterColumn>(table_, r.Int(0, "Index"));
    }

private:
    std::shared_ptr<WriterTable> table_;
};

class WriterTables : public Dispatch {
public:
    explicit WriterTables(std::shared_ptr<WriterDoc> doc)
        : Dispatch("Tables"), doc_(std::move(doc)) {}

protected:
    OleVariant Handle(const Request& r) override {
        if (!r.Is("add")) Unknown(r);
        const auto at = As<WriterRange>(r.Arg(0, "Range"));
        if (!at) throw Error("Tables.Add braucht einen Bereich des Dokuments.");
        const int rows = r.Int(1, "NumRows"), cols = r.Int(2, "NumColumns");
        if (rows < 1 || cols < 1)
            throw Error("Der Wert liegt au\xDF"
                        "erhalb des zul\xE4ssigen Bereichs.");
        uno::Reference<text::XTextTable> table(
            doc_->Factory()->createInstance("com.sun.star.text.TextTable"), uno::UNO_QUERY_THROW);
        // Made with at most two rows, the rest added once the columns have
        // their widths: a width set on a table of many rows costs time with
        // the square of its rows.
        table->initialize(std::min(rows, 2), cols);
        const auto cursor = at->Cursor();
        cursor->collapseToStart();
        at->TheText()->insertTextContent(cursor->getStart(),
                                    uno::Reference<text::XTextContent>(table, uno::UNO_QUERY_THROW),
                                    false);
        return Make<WriterTable>(doc_, doc_->Track(table, rows, cols));
    }

private:
    std::shared_ptr<WriterDoc> doc_;
};

// InlineShapes: pictures placed as characters.
class WriterInlineShapes : public Dispatch {
public:
    explicit WriterInlineShapes(std::shared_ptr<WriterDoc> doc)
        : Dispatch("InlineShapes"), doc_(std::move(doc)) {}

protected:
    OleVariant Handle(const Request& r) override {
        if (!r.Is("addpicture")) Unknown(r);
        const std::string file = r.Text(0, "FileName");
        const OleVariant* at = r.Find(3, "Range");
        const auto range = at ? As<WriterRange>(*at) : nullptr;
        if (!range) throw Error("AddPicture braucht einen Bereich des Dokuments.");
        uno::Sequence<beans::PropertyValue> source(1);
        source.getArray()[0].Name = "URL";
        source.getArray()[0].Value <<= FileUrl(file);
        const auto graphic = graphic::GraphicProvider::create(doc_->Context)->queryGraphic(source);
        if (!graphic.is()) throw Error("Das Bild " + file + " kann nicht gelesen werden.");
        // The picture is always embedded (LinkToFile and SaveWithDocument aside).
        const uno::Reference<text::XTextContent> picture(
            doc_->Factory()->createInstance("com.sun.star.text.TextGraphicObject"),
            uno::UNO_QUERY_THROW);
        const auto props = Props(picture);
        props->setPropertyValue("Graphic", uno::Any(graphic));
        props->setPropertyValue("AnchorType", uno::Any(text::TextContentAnchorType_AS_CHARACTER));
        awt::Size size;
        Props(graphic)->getPropertyValue("Size100thMM") >>= size;
        if (size.Width <= 0 || size.Height <= 0) {
            Props(graphic)->getPropertyValue("SizePixel") >>= size; // 96 dots per inch
            size = awt::Size(size.Width * 2540 / 96, size.Height * 2540 / 96);
        }
        props->setPropertyValue("Size", uno::Any(size));
        const auto cursor = range->Cursor();
        cursor->collapseToEnd();
        range->TheText()->insertTextContent(cursor->getStart(), picture, false);
        return OleVariant(shared_from_this());
    }

private:
    std::shared_ptr<WriterDoc> doc_;
};

// --- members ------------------------------------------------------------------------------

void TableCells::Flush(bool complete) {
    const uno::Reference<table::XCellRange> cells(Table, uno::UNO_QUERY_THROW);
    const auto pending = std::exchange(Pending, {});
    if (!pending.empty()) Grow(pending.rbegin()->first.first);
    if (complete) Complete();
    for (const auto& [at, cell] : pending) {
        Direct.insert(at);
        if (!cell.Format.empty()) Formats[at] = cell.Format;
    }
    sal_Int32 left = Columns, right = 0;
    for (const auto& entry : pending) {
        left = std::min(left, entry.first.second);
        right = std::max(right, entry.first.second);
    }
    // The texts: one data-array call per run of rows whose other cells in
    // the columns written are still empty (an empty value leaves a cell so).
    const auto putTexts = [&](sal_Int32 top, sal_Int32 bottom, sal_Int32 from, sal_Int32 to) {
        uno::Sequence<uno::Sequence<uno::Any>> data(bottom - top + 1);
        for (sal_Int32 row = top; row <= bottom; ++row) {
            auto& line = data.getArray()[row - top];
            line.realloc(to - from + 1);
            for (sal_Int32 col = from; col <= to; ++col)
                if (const auto c = pending.find({row, col}); c != pending.end())
                    line.getArray()[col - from] <<= c->second.Text;
        }
        uno::Reference<sheet::XCellRangeData>(cells->getCellRangeByPosition(from, top, to, bottom),
                                              uno::UNO_QUERY_THROW)
            ->setDataArray(data);
    };
    const auto clear = [&](sal_Int32 row) {
        for (sal_Int32 col = left; col <= right; ++col)
            if (!pending.count({row, col}) && Direct.count({row, col})) return false;
        return true;
    };
    for (auto c = pending.begin(); c != pending.end();) {
        const sal_Int32 top = c->first.first;
        if (!clear(top)) {
            for (; c != pending.end() && c->first.first == top; ++c)
                putTexts(top, top, c->first.second, c->first.second);
            continue;
        }
        sal_Int32 bottom = top;
        for (; c != pending.end() && (c->first.first == bottom ||
                                      (c->first.first == bottom + 1 && clear(bottom + 1)));
             ++c)
            bottom = c->first.first;
        putTexts(top, bottom, left, right);
    }
    if (!complete) return;
    // The formatting: one property call per property and rectangle of cells
    // formatted alike, found as runs down each column joined across columns.
    const auto formats = std::exchange(Formats, {});
    std::vector<std::pair<const Format*, std::map<sal_Int32, std::vector<sal_Int32>>>>
        styles; // the format and, by column, the rows it is in
    for (const auto& [at, format] : formats) {
        auto s = std::find_if(styles.begin(), styles.end(),
                              [&](const auto& style) { return *style.first == format; });
        if (s == styles.end()) s = styles.insert(s, {&format, {}});
        s->second[at.second].push_back(at.first);
    }
    for (const auto& [format, columns] : styles) {
        std::map<std::pair<sal_Int32, sal_Int32>, std::vector<sal_Int32>> runs; // rows: columns
        for (const auto& [col, rows] : columns)
            for (size_t i = 0; i < rows.size();) {
                size_t j = i + 1;
                while (j < rows.size() && rows[j] == rows[j - 1] + 1)
                    ++j;
                runs[{rows[i], rows[j - 1]}].push_back(col);
                i = j;
            }
        for (const auto& [span, cols] : runs)
            for (size_t i = 0; i < cols.size();) {
                size_t j = i + 1;
                while (j < cols.size() && cols[j] == cols[j - 1] + 1)
                    ++j;
                const auto props =
                    Props(cells->getCellRangeByPosition(cols[i], span.first, cols[j - 1], span.second));
                for (const auto& [name, value] : *format)
                    props->setPropertyValue(name, value);
                i = j;
            }
    }
}

OleVariant WriterApp::Handle(const Request& r) {
    if (r.Is("visible")) {
        if (r.IsPut()) visible_ = r.Value().AsBoolean(); // headless: nothing to show
        return OleVariant(visible_);
    }
    if (r.Is("documents")) return Make<WriterDocs>(Self<WriterApp>());
    if (r.Is("activedocument")) {
        if (Docs.empty())
            throw Error("Es ist kein Dokument ge\xF6"
                        "ffnet.");
        return OleVariant(OleObjectRef(Docs.back()));
    }
    if (r.Is("quit")) {
        while (!Docs.empty())
            Docs.back()->Close();
        ReleaseOffice();
        return {};
    }
    Unknown(r);
}

void WriterDoc::Close() {
    if (!component_.is()) return;
    const auto component = std::move(component_);
    component_.clear();
    if (const auto app = App.lock())
        std::erase_if(app->Docs, [this](const auto& d) { return d.get() == this; });
    uno::Reference<util::XCloseable>(component, uno::UNO_QUERY_THROW)->close(true);
}

OleVariant WriterDoc::Handle(const Request& r) {
    if (!Open()) throw Error("Das Dokument ist bereits geschlossen.");
    if (r.Is("close")) {
        Close(); // unsaved: what is held back goes with it
        return {};
    }
    Flush();
    const auto self = Self<WriterDoc>();
    if (r.Is("content")) return Make<WriterRange>(self, Doc->getText());
    if (r.Is("range")) {
        const OleVariant* start = r.Find(0, "Start");
        const OleVariant* end = r.Find(1, "End");
        if (!start && !end) return Make<WriterRange>(self, Doc->getText());
        const int s = start ? static_cast<int>(start->AsInteger()) : 0;
        return Make<WriterRange>(self, Doc->getText(), s,
                                 end ? static_cast<int>(end->AsInteger()) : s);
    }
    if (r.Is("tables")) return Make<WriterTables>(self);
    if (r.Is("inlineshapes")) return Make<WriterInlineShapes>(self);
    if (r.Is("saveas")) {
        // The Word 97-2003 format, the one Word saves without a FileFormat.
        const OleVariant* format = r.Find(1, "FileFormat");
        if (format && !format->IsEmpty() && format->AsInteger() != 0)
            throw Error("LibreOffice kann Dokumente nur im Format Word 97-2003 (FileFormat 0) "
                        "schreiben, nicht im FileFormat " +
                        std::to_string(format->AsInteger()) + ".");
        uno::Sequence<beans::PropertyValue> props(2);
        props.getArray()[0].Name = "FilterName";
        props.getArray()[0].Value <<= OUString("MS Word 97");
        props.getArray()[1].Name = "Overwrite";
        props.getArray()[1].Value <<= true;
        uno::Reference<frame::XStorable>(Doc, uno::UNO_QUERY_THROW)
            ->storeAsURL(FileUrl(r.Text(0, "FileName")), props);
        return {};
    }
    Unknown(r);
}

OleVariant WriterRange::Handle(const Request& r) {
    const auto self = Self<WriterRange>();
    if (r.Is("start")) return OleVariant(start_ < 0 ? 0 : start_);
    if (r.Is("end")) return OleVariant(start_ < 0 ? Length() + 1 : end_);
    if (r.Is("paragraphformat"))
        return Make<WriterParagraphFormat>([self](int a) { self->SetParagraphAdjust(a); });
    if (r.Is("font")) return Make<WriterFont>(self);
    if (r.Is("tables")) return Make<WriterTables>(Doc);
    if (r.Is("insertafter") && Buffered()) {
        table_->Pending[at_].Text += TextToUno(r.Text(0, "Text"));
        return {};
    }
    if (r.Is("insertafter")) {
        const auto cursor = Cursor();
        cursor->collapseToEnd();
        TheText()->insertString(cursor->getStart(), TextToUno(r.Text(0, "Text")), false);
        if (start_ >= 0) end_ += static_cast<int>(TextToUno(r.Text(0, "Text")).getLength());
        for (const auto& [name, value] : character_)
            Props(Cursor())->setPropertyValue(name, value);
        return {};
    }
    if (r.Is("insertparagraphafter")) {
        const auto cursor = Cursor();
        cursor->collapseToEnd();
        TheText()->insertControlCharacter(cursor->getStart(), text::ControlCharacter::PARAGRAPH_BREAK,
                                     false);
        if (start_ >= 0) ++end_;
        return {};
    }
    if (!r.IsPut()) Unknown(r);
    const bool on = r.Value().AsInteger() != 0;
    if (r.Is("bold"))
        SetCharacter("CharWeight", uno::Any(on ? awt::FontWeight::BOLD : awt::FontWeight::NORMAL));
    else if (r.Is("italic"))
        SetCharacter("CharPosture", uno::Any(on ? awt::FontSlant_ITALIC : awt::FontSlant_NONE));
    else if (r.Is("underline"))
        SetCharacter("CharUnderline",
                     uno::Any(on ? awt::FontUnderline::SINGLE : awt::FontUnderline::NONE));
    else if (r.Is("highlightcolorindex")) {
        // Word's highlighting is Writer's character highlighting, which its
        // Word filter writes as such.
        const int index = static_cast<int>(r.Value().AsInteger());
        SetCharacter("CharHighlight", uno::Any(index == 0 ? sal_Int32(-1) : IndexColor(index)));
    } else
        Unknown(r);
    return {};
}

// Word's paragraph alignment: 0 left, 1 centred, 2 right, 3 justified. On a
// whole text it aligns every paragraph of it (tables keep their own).
void WriterRange::SetParagraphAdjust(int wordAlignment) {
    static const style::ParagraphAdjust adjust[] = {
        style::ParagraphAdjust_LEFT, style::ParagraphAdjust_CENTER, style::ParagraphAdjust_RIGHT,
        style::ParagraphAdjust_BLOCK};
    if (wordAlignment < 0 || wordAlignment > 3)
        throw Error("Die Ausrichtung " + std::to_string(wordAlignment) + " ist ung\xFCltig.");
    const uno::Any value(static_cast<sal_Int16>(adjust[wordAlignment]));
    if (Buffered()) {
        table_->Pending[at_].Set("ParaAdjust", value);
        return;
    }
    if (start_ >= 0) {
        Props(Cursor())->setPropertyValue("ParaAdjust", value);
        return;
    }
    const auto paragraphs =
        uno::Reference<container::XEnumerationAccess>(TheText(), uno::UNO_QUERY_THROW)
            ->createEnumeration();
    while (paragraphs->hasMoreElements()) {
        const uno::Reference<lang::XServiceInfo> item(paragraphs->nextElement(), uno::UNO_QUERY);
        if (item.is() && item->supportsService("com.sun.star.text.Paragraph"))
            Props(item)->setPropertyValue("ParaAdjust", value);
    }
}

OleVariant WriterTable::Handle(const Request& r) {
    if (r.Is("columns")) return Make<WriterColumns>(Self<WriterTable>());
    if (r.Is("cell")) {
        const int row = r.Int(0, "Row"), col = r.Int(1, "Column");
        if (row < 1 || row > cells_->Rows || col < 1 || col > cells_->Columns)
            throw Error("Die Zelle (" + std::to_string(row) + ", " + std::to_string(col) +
                        ") gibt es nicht.");
        if (cells_->Pending.size() >= kBlockCells) doc_->Flush(false);
        return Make<WriterCell>(doc_, cells_, TableCells::Position(row - 1, col - 1));
    }
    Unknown(r);
}

} // namespace

OleObjectRef MakeWriterApplication() {
    return std::make_shared<WriterApp>();
}

} // namespace velquin::office
