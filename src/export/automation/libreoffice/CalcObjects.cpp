// "Excel.Application" carried out by LibreOffice Calc through the document
// API: workbooks are spreadsheet documents, the Excel members map onto cell
// range properties, page styles, drawing shapes and the store filters.

#include "export/automation/libreoffice/UnoSupport.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <com/sun/star/awt/FontSlant.hpp>
#include <com/sun/star/awt/FontUnderline.hpp>
#include <com/sun/star/awt/FontWeight.hpp>
#include <com/sun/star/awt/Point.hpp>
#include <com/sun/star/awt/Size.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameContainer.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/drawing/XDrawPage.hpp>
#include <com/sun/star/drawing/XDrawPagesSupplier.hpp>
#include <com/sun/star/drawing/XShape.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/graphic/GraphicProvider.hpp>
#include <com/sun/star/graphic/XGraphic.hpp>
#include <com/sun/star/lang/Locale.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XHeaderFooterContent.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/table/CellAddress.hpp>
#include <com/sun/star/table/CellHoriJustify.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>
#include <map>

namespace velquin::office {

using namespace com::sun::star;
using rtl::OUString;

namespace {

// Excel colours are $00BBGGRR, UNO colours $00RRGGBB.
sal_Int32 SwapRedBlue(std::int64_t c) {
    // The middle byte (green) stays, the outer two change places, and anything above 24 bits is
    // dropped: 255, red in Excel's order, becomes 0xFF0000. Swapping twice gives the first value
    // back, so the same function serves for setting and for reading a colour.
    return static_cast<sal_Int32>(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
}

// Excel column widths count characters of the default font; this is one
// such character in 1/100 mm as LibreOffice's own Excel filter counts it, so
// a width comes back from the saved file as the number it was set to.
constexpr double kCharWidth = 224.0;
// One inch is 2540 hundredths of a millimetre or 72 points, so a point is about 35.28 units; a row
// height of 12.75 points comes out as 450 after rounding.
constexpr double kPointIn100thMM = 2540.0 / 72.0;

// UNO_QUERY_THROW raises an exception for a null object or one without properties, so callers use
// the result unchecked.
uno::Reference<beans::XPropertySet> Props(const uno::Reference<uno::XInterface>& object) {
    return uno::Reference<beans::XPropertySet>(object, uno::UNO_QUERY_THROW);
}

// Declared ahead because the row block and the workbook below hold pointers to these classes
// before their definitions.
class CalcApp;
class CalcSheet;

// Rows of values put into row ranges one below the other, held back and
// written with one data-array call per block of rows; any other member
// carried out writes them first.
struct RowBlock {
    // The strong reference keeps the worksheet, and through it the workbook object, alive while
    // rows wait. It is set with the first held row and dropped again by Flush.
    std::shared_ptr<CalcSheet> Sheet;
    // Zero-based place of the first held row. The block has no gaps, so the only row that can
    // continue it is Top + Rows.size(), with the same Left and Width.
    sal_Int32 Top = 0, Left = 0, Width = 0;
    std::vector<uno::Sequence<uno::Any>> Rows;

    // Limits how much is held in memory; HoldRow flushes as soon as this many rows have gathered.
    static constexpr size_t kRows = 1000;
    void Flush();
};

// One block serves all applications and workbooks, so the rows waiting at any moment belong to a
// single sheet. A handler that is about to ask the office for something calls Flush on it first.
RowBlock& HeldRows() {
    // Never destroyed: office references must not outlive the bridge.
    static auto* block = new RowBlock;
    return *block;
}

// A workbook: one spreadsheet document.
class CalcBook : public Dispatch {
public:
    CalcBook(std::shared_ptr<CalcApp> app, uno::Reference<lang::XComponent> document,
             uno::Reference<uno::XComponentContext> context)
        : Dispatch("Workbook"), App(std::move(app)), Context(std::move(context)),
          Doc(document, uno::UNO_QUERY_THROW), component_(std::move(document)) {}

    // Weak, because the application's Books list owns the workbook; a strong pointer back would
    // form a cycle that keeps both alive.
    std::weak_ptr<CalcApp> App;
    uno::Reference<uno::XComponentContext> Context;
    // Stays set after Close; whether the workbook can still be used is told by component_ through
    // Open().
    uno::Reference<sheet::XSpreadsheetDocument> Doc;
    // The cell last selected on each sheet (for pictures).
    std::map<OUString, table::CellAddress> Selection;

    bool Open() const { return component_.is(); }
    uno::Reference<sheet::XSpreadsheet> ActiveSheet() const;
    void Activate(const uno::Reference<sheet::XSpreadsheet>& sheet) const;
    void Close();

protected:
    OleVariant Handle(const Request& r) override;

private:
    void SaveAs(const std::string& file, const OleVariant* format);
    // Empty when the document has no controller. The plain UNO_QUERY passes that on instead of
    // throwing, so each caller has to test the result.
    uno::Reference<sheet::XSpreadsheetView> View() const {
        const uno::Reference<frame::XModel> model(Doc, uno::UNO_QUERY);
        return uno::Reference<sheet::XSpreadsheetView>(
            model.is() ? model->getCurrentController() : nullptr, uno::UNO_QUERY);
    }

    // Emptied by Close, which is how Open() knows. It is declared after Doc because members are
    // initialised in declaration order: Doc has to be queried from the constructor's document
    // before that argument is moved in here.
    uno::Reference<lang::XComponent> component_;
};

// "Excel.Application".
class CalcApp : public Application {
public:
    CalcApp() : Application("Excel.Application") {}
    std::vector<std::shared_ptr<CalcBook>> Books; // open ones; the last is the active one

    std::shared_ptr<CalcBook> ActiveBook() const {
        if (Books.empty()) throw Error("Es ist keine Arbeitsmappe geöffnet."_cp1252);
        return Books.back();
    }
    // The new workbook goes to the end of Books and is thereby the one ActiveBook returns from now
    // on. It holds the application only weakly, while the list holds the workbook strongly.
    std::shared_ptr<CalcBook> Load(const OUString& url, bool asTemplate) {
        auto book = std::make_shared<CalcBook>(Self<CalcApp>(), TheOffice().Load(url, asTemplate),
                                               TheOffice().Context());
        Books.push_back(book);
        return book;
    }

protected:
    OleVariant Handle(const Request& r) override;

private:
    // This and visible_ are only remembered, so that a caller reads back what it has set; no other
    // code here depends on them.
    bool displayAlerts_ = true;
    bool visible_ = false;
};

class CalcBooks : public Dispatch {
public:
    explicit CalcBooks(std::shared_ptr<CalcApp> app)
        : Dispatch("Workbooks"), app_(std::move(app)) {}

protected:
    OleVariant Handle(const Request& r) override {
        // Held rows go out before anything else is carried out, so the office sees the puts and
        // the other calls in the order they were made. The other handlers do the same for the same
        // reason.
        HeldRows().Flush();
        if (r.Is("open"))
            return OleVariant(OleObjectRef(app_->Load(FileUrl(r.Text(0, "Filename")), false)));
        // With a Template argument that file is loaded as a template; without one the factory URL
        // yields an empty spreadsheet document.
        if (r.Is("add")) {
            const OleVariant* templ = r.Find(0, "Template");
            return OleVariant(OleObjectRef(templ ? app_->Load(FileUrl(templ->AsString()), true)
                                                 : app_->Load("private:factory/scalc", false)));
        }
        if (r.Is("count")) return OleVariant(static_cast<int>(app_->Books.size()));
        // No return follows, so Unknown must not come back to the caller. The other handlers rely
        // on this too, some of them in the middle of their code.
        Unknown(r);
    }

private:
    std::shared_ptr<CalcApp> app_;
};

// A worksheet.
class CalcSheet : public Dispatch {
public:
    CalcSheet(std::shared_ptr<CalcBook> book, uno::Reference<sheet::XSpreadsheet> sheet)
        : Dispatch("Worksheet"), Book(std::move(book)), Sheet(std::move(sheet)) {}
    // Strong, so that a sheet, and the ranges made from it, keep their workbook object alive.
    // Sheet objects are made afresh on each access, which is why a selection is kept in the
    // workbook under the sheet's name and not in here.
    std::shared_ptr<CalcBook> Book;
    uno::Reference<sheet::XSpreadsheet> Sheet;

    OUString Name() const {
        return uno::Reference<container::XNamed>(Sheet, uno::UNO_QUERY_THROW)->getName();
    }

protected:
    OleVariant Handle(const Request& r) override;
};

// A cell range: a cell, a block, whole columns or whole rows.
class CalcRange : public Dispatch {
public:
    // The shape matters only for "hidden": Rows hides rows, the other two hide the columns the
    // range covers.
    enum Shape { Cells, Columns, Rows };
    CalcRange(std::shared_ptr<CalcSheet> sheet, uno::Reference<table::XCellRange> range,
              Shape shape)
        : Dispatch("Range"), sheet_(std::move(sheet)), range_(std::move(range)), shape_(shape) {}
    // Cells whose place is known here: the office's range is reached when
    // needed.
    CalcRange(std::shared_ptr<CalcSheet> sheet, const table::CellRangeAddress& cells)
        : Dispatch("Range"), sheet_(std::move(sheet)), cells_(cells), shape_(Cells) {}

protected:
    OleVariant Handle(const Request& r) override;

private:
    const uno::Reference<table::XCellRange>& Range();
    // While the office's range is not reached, the answer comes from cells_ without a call to the
    // office. The sheet number in it is then just the 0 CalcSheet filled in; columns and rows are
    // the meaningful part.
    table::CellRangeAddress Address() {
        if (!range_.is()) return cells_;
        return uno::Reference<sheet::XCellRangeAddressable>(range_, uno::UNO_QUERY_THROW)
            ->getRangeAddress();
    }
    // The properties of the collection of columns the range crosses, so a width or visibility set
    // here applies to all of them and not only to the range's own cells. RowProps does the same
    // for rows.
    uno::Reference<beans::XPropertySet> ColumnProps() {
        return Props(
            uno::Reference<table::XColumnRowRange>(Range(), uno::UNO_QUERY_THROW)->getColumns());
    }
    uno::Reference<beans::XPropertySet> RowProps() {
        return Props(
            uno::Reference<table::XColumnRowRange>(Range(), uno::UNO_QUERY_THROW)->getRows());
    }
    void PutValue(const OleVariant& value);
    void HoldRow(const OleVariant& value);
    void PutNumberFormat(const std::string& code);
    void PutAlignment(std::int64_t code);

    std::shared_ptr<CalcSheet> sheet_;
    // Empty until Range() fetches it, unless the constructor was given it. Handle holds back a row
    // of values only while this is empty.
    uno::Reference<table::XCellRange> range_;
    // Zero-based with both ends included; B2:D2 is columns 1 to 3 of row 1. It stays at its
    // defaults when the range was constructed from an office range.
    table::CellRangeAddress cells_; // while range_ is not reached
    Shape shape_;
};

// Interior and Font of a range: its cell properties.
class CalcInterior : public Dispatch {
public:
    explicit CalcInterior(uno::Reference<beans::XPropertySet> props)
        : Dispatch("Interior"), props_(std::move(props)) {}

protected:
    OleVariant Handle(const Request& r) override {
        HeldRows().Flush();
        if (!r.Is("color")) Unknown(r);
        if (r.IsPut()) {
            // A put applies to the whole range the properties were taken from.
            props_->setPropertyValue("CellBackColor", uno::Any(SwapRedBlue(r.Value().AsInteger())));
            return {};
        }
        // A cell without a fill shows white, as in Excel.
        bool transparent = false;
        props_->getPropertyValue("IsCellBackgroundTransparent") >>= transparent;
        sal_Int32 color = 0xFFFFFF;
        if (!transparent) props_->getPropertyValue("CellBackColor") >>= color;
        return OleVariant(static_cast<int>(SwapRedBlue(color)));
    }

private:
    uno::Reference<beans::XPropertySet> props_;
};

class CalcFont : public Dispatch {
public:
    explicit CalcFont(uno::Reference<beans::XPropertySet> props)
        : Dispatch("Font"), props_(std::move(props)) {}

protected:
    // Only puts are carried out; reading a font member ends in Unknown. Each value is converted to
    // the type its UNO property takes, such as float for CharHeight and the slant enumeration for
    // CharPosture.
    OleVariant Handle(const Request& r) override {
        HeldRows().Flush();
        if (!r.IsPut()) Unknown(r);
        const OleVariant& v = r.Value();
        if (r.Is("name"))
            props_->setPropertyValue("CharFontName", uno::Any(ToUno(v.AsString())));
        else if (r.Is("size"))
            props_->setPropertyValue("CharHeight", uno::Any(static_cast<float>(v.AsDouble())));
        else if (r.Is("color"))
            props_->setPropertyValue("CharColor", uno::Any(SwapRedBlue(v.AsInteger())));
        else if (r.Is("bold"))
            props_->setPropertyValue(
                "CharWeight",
                uno::Any(v.AsBoolean() ? awt::FontWeight::BOLD : awt::FontWeight::NORMAL));
        else if (r.Is("italic"))
            props_->setPropertyValue("CharPosture", uno::Any(v.AsBoolean() ? awt::FontSlant_ITALIC
                                                                           : awt::FontSlant_NONE));
        else if (r.Is("underline"))
            // True, or one of the underline style numbers (-4142 none).
            props_->setPropertyValue("CharUnderline",
                                     uno::Any(v.AsInteger() != 0 && v.AsInteger() != -4142
                                                  ? awt::FontUnderline::SINGLE
                                                  : awt::FontUnderline::NONE));
        else
            Unknown(r);
        return {};
    }

private:
    uno::Reference<beans::XPropertySet> props_;
};

// PageSetup of a sheet: the sheet's own page style.
class CalcPageSetup : public Dispatch {
public:
    explicit CalcPageSetup(std::shared_ptr<CalcSheet> sheet)
        : Dispatch("PageSetup"), sheet_(std::move(sheet)) {}

protected:
    // Handles putting LeftHeader and LeftFooter. Both take the same path, since the UNO property
    // names differ only in the word "Header" or "Footer".
    OleVariant Handle(const Request& r) override {
        HeldRows().Flush();
        const bool header = r.Is("leftheader");
        if (!r.IsPut() || (!header && !r.Is("leftfooter"))) Unknown(r);
        const auto style = OwnStyle();
        const OUString part = header ? OUString("Header") : OUString("Footer");
        // The header or footer has to be switched on, or the page style prints none, whatever its
        // content is.
        style->setPropertyValue(part + "IsOn", uno::Any(true));
        const OUString property = "RightPage" + part + "Content";
        uno::Reference<sheet::XHeaderFooterContent> content(style->getPropertyValue(property),
                                                            uno::UNO_QUERY_THROW);
        // Line breaks arrive as CR LF and are reduced to LF. Each pass shortens the text by one
        // character, so the loop ends. It searches from the start again, so CR CR LF shrinks to CR
        // LF and then to LF.
        std::string text = r.Value().AsString();
        for (size_t p; (p = text.find("\r\n")) != std::string::npos;)
            text.replace(p, 2, "\n");
        content->getLeftText()->setString(ToUno(text));
        // The content object is a copy of what the style holds; the changed text takes effect only
        // when it is set back as the property.
        style->setPropertyValue(property, uno::Any(content));
        return {};
    }

private:
    // Sheets share page styles; Excel's page setup belongs to one sheet, so
    // the sheet gets a style of its own first.
    uno::Reference<beans::XPropertySet> OwnStyle() const {
        // Returns the page style named "PageSetup " plus the sheet's name, creating it and
        // assigning it to the sheet where needed. Setting LeftFooter after LeftHeader finds the
        // sheet already on that style, so the header text set before is kept.
        const auto families =
            uno::Reference<style::XStyleFamiliesSupplier>(sheet_->Book->Doc, uno::UNO_QUERY_THROW)
                ->getStyleFamilies();
        uno::Reference<container::XNameContainer> styles(families->getByName("PageStyles"),
                                                         uno::UNO_QUERY_THROW);
        const auto sheetProps = Props(sheet_->Sheet);
        OUString name;
        sheetProps->getPropertyValue("PageStyle") >>= name;
        const OUString own = "PageSetup " + sheet_->Name();
        if (name != own) {
            // A style of this name can exist although the sheet does not use it, for instance in a
            // workbook opened from a file; it is then taken as it is. A new one must be inserted
            // before the sheet can refer to it by name.
            if (!styles->hasByName(own)) {
                const auto factory = uno::Reference<lang::XMultiServiceFactory>(
                    sheet_->Book->Doc, uno::UNO_QUERY_THROW);
                styles->insertByName(
                    own, uno::Any(factory->createInstance("com.sun.star.style.PageStyle")));
            }
            sheetProps->setPropertyValue("PageStyle", uno::Any(own));
        }
        return uno::Reference<beans::XPropertySet>(styles->getByName(own), uno::UNO_QUERY_THROW);
    }

    std::shared_ptr<CalcSheet> sheet_;
};

// Pictures of a sheet: graphic shapes anchored at the selected cell.
class CalcPictures : public Dispatch {
public:
    explicit CalcPictures(std::shared_ptr<CalcSheet> sheet)
        : Dispatch("Pictures"), sheet_(std::move(sheet)) {}

protected:
    // Insert loads the graphic, puts a shape showing it on the sheet's draw page and then places
    // it at the cell selected before. The caller therefore has to select the target cell first.
    OleVariant Handle(const Request& r) override {
        HeldRows().Flush();
        if (!r.Is("insert")) Unknown(r);
        const auto& book = *sheet_->Book;
        uno::Sequence<beans::PropertyValue> source(1);
        source.getArray()[0].Name = "URL";
        source.getArray()[0].Value <<= FileUrl(r.Text(0, "Filename"));
        const auto graphic = graphic::GraphicProvider::create(book.Context)->queryGraphic(source);
        // The provider answers with an empty reference when it cannot read the file; this is
        // turned into an error naming the picture, before a shape is created.
        if (!graphic.is())
            throw Error("Das Bild " + r.Text(0, "Filename") + " kann nicht gelesen werden.");
        // Shapes have to come from the factory of the document they are inserted into.
        const auto factory =
            uno::Reference<lang::XMultiServiceFactory>(book.Doc, uno::UNO_QUERY_THROW);
        const uno::Reference<drawing::XShape> shape(
            factory->createInstance("com.sun.star.drawing.GraphicObjectShape"),
            uno::UNO_QUERY_THROW);
        const auto shapeProps = Props(shape);
        shapeProps->setPropertyValue("Graphic", uno::Any(graphic));
        // Draw pages are numbered like the sheets, so the sheet's real index, asked from the
        // office, picks the page the shape belongs on.
        const auto sheetIndex =
            uno::Reference<sheet::XCellRangeAddressable>(sheet_->Sheet, uno::UNO_QUERY_THROW)
                ->getRangeAddress()
                .Sheet;
        uno::Reference<drawing::XDrawPage> page(
            uno::Reference<drawing::XDrawPagesSupplier>(book.Doc, uno::UNO_QUERY_THROW)
                ->getDrawPages()
                ->getByIndex(sheetIndex),
            uno::UNO_QUERY_THROW);
        page->add(shape);
        // Without an earlier Select on this sheet the default address applies, column 0 and row 0,
        // so the picture goes to A1.
        const auto at = book.Selection.count(sheet_->Name()) ? book.Selection.at(sheet_->Name())
                                                             : table::CellAddress();
        const auto cell = sheet_->Sheet->getCellByPosition(at.Column, at.Row);
        // The cell's top left corner in 1/100 mm, the unit shape positions use, so it can be
        // passed on unchanged.
        awt::Point position;
        Props(cell)->getPropertyValue("Position") >>= position;
        shape->setPosition(position);
        shape->setSize(GraphicSize(graphic));
        shapeProps->setPropertyValue("Anchor", uno::Any(cell));
        return OleVariant(shared_from_this());
    }

private:
    // Prefers the graphic's own physical size. Without one the pixels are converted: 96 pixels
    // give 2540, which is 25.4 mm. Multiplying before the integer division keeps the precision;
    // 200 pixels give 5291, where dividing first would give 5080.
    static awt::Size GraphicSize(const uno::Reference<graphic::XGraphic>& graphic) {
        const auto props = Props(graphic);
        awt::Size size;
        props->getPropertyValue("Size100thMM") >>= size;
        if (size.Width > 0 && size.Height > 0) return size;
        props->getPropertyValue("SizePixel") >>= size; // no resolution: 96 dots per inch
        return awt::Size(size.Width * 2540 / 96, size.Height * 2540 / 96);
    }

    std::shared_ptr<CalcSheet> sheet_;
};

class CalcSheets : public Dispatch {
public:
    explicit CalcSheets(std::shared_ptr<CalcBook> book)
        : Dispatch("Sheets"), book_(std::move(book)) {}

protected:
    OleVariant Handle(const Request& r) override {
        HeldRows().Flush();
        const auto sheets = book_->Doc->getSheets();
        const uno::Reference<container::XIndexAccess> indexed(sheets, uno::UNO_QUERY_THROW);
        if (r.Is("count")) return OleVariant(static_cast<int>(indexed->getCount()));
        if (r.Is("item")) {
            // Excel counts sheets from 1, the office from 0.
            uno::Reference<sheet::XSpreadsheet> sheet(indexed->getByIndex(r.Int(0, "Index") - 1),
                                                      uno::UNO_QUERY_THROW);
            return Make<CalcSheet>(book_, sheet);
        }
        if (!r.Is("add")) Unknown(r);
        // A new worksheet goes before the active one and becomes active.
        const OUString active =
            uno::Reference<container::XNamed>(book_->ActiveSheet(), uno::UNO_QUERY_THROW)
                ->getName();
        // Finds the index of the active sheet by its name. With Tabelle1 and Tabelle2 and the
        // second one active, position becomes 1 and the new sheet is inserted between them.
        const auto names = sheets->getElementNames();
        sal_Int16 position = 0;
        while (position < names.getLength() && names[position] != active)
            ++position;
        OUString name;
        // Numbering starts one above the number of sheets and goes up until a name is free: with
        // three sheets, one of them called Tabelle4, that name is skipped and Tabelle5 is used.
        // The isEmpty test only makes the first pass run.
        for (int n = names.getLength() + 1; name.isEmpty() || sheets->hasByName(name); ++n)
            name = "Tabelle" + OUString::number(n);
        sheets->insertNewByName(name, position);
        uno::Reference<sheet::XSpreadsheet> sheet(sheets->getByName(name), uno::UNO_QUERY_THROW);
        // Without a view this does nothing, but the result is the same: ActiveSheet then means the
        // first sheet, so the new one was inserted at 0 and is now the first itself.
        book_->Activate(sheet);
        return Make<CalcSheet>(book_, sheet);
    }

private:
    std::shared_ptr<CalcBook> book_;
};

// --- members -----------------------------------------------------------------------

OleVariant CalcApp::Handle(const Request& r) {
    HeldRows().Flush();
    if (r.Is("workbooks")) return Make<CalcBooks>(Self<CalcApp>());
    if (r.Is("activeworkbook")) return OleVariant(OleObjectRef(ActiveBook()));
    if (r.Is("activesheet")) {
        // Held in a local so that the workbook and its active sheet are taken from the same
        // object; ActiveBook throws when no workbook is open.
        const auto book = ActiveBook();
        return Make<CalcSheet>(book, book->ActiveSheet());
    }
    if (r.Is("displayalerts")) {
        if (r.IsPut()) displayAlerts_ = r.Value().AsBoolean(); // nothing is ever asked here
        return OleVariant(displayAlerts_);
    }
    if (r.Is("visible")) {
        if (r.IsPut()) visible_ = r.Value().AsBoolean(); // headless: nothing to show
        return OleVariant(visible_);
    }
    if (r.Is("quit")) {
        // Close takes the workbook out of Books, which is what ends this loop. The office is
        // released only after the documents are closed.
        while (!Books.empty())
            Books.back()->Close();
        ReleaseOffice();
        return {};
    }
    Unknown(r);
}

// The view knows which sheet is active; a document without a view falls back on its first sheet.
uno::Reference<sheet::XSpreadsheet> CalcBook::ActiveSheet() const {
    if (const auto view = View(); view.is()) return view->getActiveSheet();
    const uno::Reference<container::XIndexAccess> sheets(Doc->getSheets(), uno::UNO_QUERY_THROW);
    return uno::Reference<sheet::XSpreadsheet>(sheets->getByIndex(0), uno::UNO_QUERY_THROW);
}

void CalcBook::Activate(const uno::Reference<sheet::XSpreadsheet>& sheet) const {
    if (const auto view = View(); view.is()) view->setActiveSheet(sheet);
}

void CalcBook::Close() {
    // Closing twice is harmless; the second call finds nothing to close.
    if (!component_.is()) return;
    // The document moves into a local because the erase below may drop the last reference to this
    // workbook and destroy it; after that no member may be touched. Emptying component_ first also
    // makes Open() false even if the office's close throws.
    const auto component = std::move(component_);
    component_.clear();
    if (const auto app = App.lock())
        std::erase_if(app->Books, [this](const auto& b) { return b.get() == this; });
    // True hands over ownership: if someone vetoes the close, that party has to close the document
    // later. Nothing is saved here, so unsaved changes are lost.
    uno::Reference<util::XCloseable>(component, uno::UNO_QUERY_THROW)->close(true);
}

OleVariant CalcBook::Handle(const Request& r) {
    // This is also what brings the last, not yet full block of rows into the document before
    // SaveAs stores it or Close ends it.
    HeldRows().Flush();
    if (!Open()) throw Error("Die Arbeitsmappe ist bereits geschlossen.");
    if (r.Is("sheets") || r.Is("worksheets")) return Make<CalcSheets>(Self<CalcBook>());
    if (r.Is("activesheet")) return Make<CalcSheet>(Self<CalcBook>(), ActiveSheet());
    if (r.Is("saveas")) {
        SaveAs(r.Text(0, "Filename"), r.Find(1, "FileFormat"));
        return {};
    }
    if (r.Is("close")) {
        Close();
        return {};
    }
    Unknown(r);
}

void CalcBook::SaveAs(const std::string& file, const OleVariant* format) {
    // LibreOffice writes only the Excel 97 format (BIFF8) of the .xls formats.
    if (format && !format->IsEmpty()) {
        // These formats are known but cannot be written, so the message names them: 16 is reported
        // as Excel 2.1, while a number neither in this table nor accepted below, such as 51, is
        // called invalid. Both errors come before anything is stored. A missing or empty format
        // skips the checks.
        static const std::map<int, const char*> unwritable = {
            {16, "Excel 2.1"},
            {27, "Excel 2.1 (fernöstlich)"_cp1252},
            {29, "Excel 3.0"},
            {33, "Excel 4.0"},
            {39, "Excel 5.0/95"}};
        const int number = static_cast<int>(format->AsInteger());
        if (const auto u = unwritable.find(number); u != unwritable.end())
            throw Error(std::string("LibreOffice kann Arbeitsmappen im Format ") + u->second +
                        " (FileFormat " + std::to_string(number) +
                        ") nicht schreiben; möglich ist nur das Format Excel 97-2003."_cp1252);
        if (number != 43 && number != 56 && number != -4143)
            throw Error("Das Dateiformat " + std::to_string(number) + " ist ungültig."_cp1252);
    }
    // All accepted formats end up with the same filter. Overwrite lets an existing file of that
    // name be replaced without an error.
    uno::Sequence<beans::PropertyValue> props(2);
    props.getArray()[0].Name = "FilterName";
    props.getArray()[0].Value <<= OUString("MS Excel 97");
    props.getArray()[1].Name = "Overwrite";
    props.getArray()[1].Value <<= true;
    uno::Reference<frame::XStorable>(Doc, uno::UNO_QUERY_THROW)->storeAsURL(FileUrl(file), props);
}

// The place of a cell named like "B7"; false for any other name.
bool CellPlace(const std::string& name, table::CellAddress& at) {
    // Letters count as base 26 with A as 1, then digits follow: "B7" gives column 1, row 6 and
    // "AA10" column 26, row 9, both zero-based. At most three letters and seven digits are taken,
    // so the numbers fit 32 bits. Lower case is accepted; "$B$7", "A1:C3" or a missing part give
    // false and leave at unchanged.
    size_t i = 0;
    sal_Int32 col = 0, row = 0;
    for (; i < name.size() && i < 3 && std::isalpha(static_cast<unsigned char>(name[i])); ++i)
        col = col * 26 + (std::toupper(static_cast<unsigned char>(name[i])) - 'A' + 1);
    if (i == 0 || i == name.size() || name.size() - i > 7) return false;
    for (; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
        row = row * 10 + (name[i] - '0');
    }
    if (row < 1) return false;
    at.Column = col - 1;
    at.Row = row - 1;
    return true;
}

OleVariant CalcSheet::Handle(const Request& r) {
    const auto self = Self<CalcSheet>();
    // Cells and ranges given by address are made here without the office, so
    // the held rows keep growing while an export names each row's range.
    if (r.Is("cells")) {
        // One-based in the call, zero-based from here on: Cells(2, 3) is row 1, column 2. An index
        // of 0 or less is refused here, since the office is not asked until the range is used.
        const int row = r.Int(0, "RowIndex") - 1, col = r.Int(1, "ColumnIndex") - 1;
        if (row < 0 || col < 0)
            throw Error("Der Wert liegt außerhalb des zulässigen Bereichs."_cp1252);
        // The sheet number 0 is only a filler; the range is later fetched through its own sheet
        // object, where columns and rows suffice.
        return Make<CalcRange>(self, table::CellRangeAddress(0, col, row, col, row));
    }
    if (r.Is("range")) {
        const std::string first = r.Text(0, "Cell1");
        const OleVariant* second = r.Find(1, "Cell2");
        // With a single argument both corners are the same cell. Two plain cell names in the right
        // order need no office call; everything else, such as "A1:C3" in one string, a range name
        // or swapped corners, is left to the office after a flush.
        const std::string last = second ? second->AsString() : first;
        table::CellAddress from, to;
        if (CellPlace(first, from) && CellPlace(last, to) && from.Column <= to.Column &&
            from.Row <= to.Row)
            return Make<CalcRange>(
                self, table::CellRangeAddress(0, from.Column, from.Row, to.Column, to.Row));
        HeldRows().Flush();
        const std::string name = second ? first + ":" + last : first;
        return Make<CalcRange>(self, Sheet->getCellRangeByName(ToUno(name)), CalcRange::Cells);
    }
    // The members from here on ask the office, or create objects that soon will, so the held rows
    // have to be written first.
    HeldRows().Flush();
    if (r.Is("name")) {
        const uno::Reference<container::XNamed> named(Sheet, uno::UNO_QUERY_THROW);
        if (r.IsPut()) named->setName(ToUno(r.Value().AsString()));
        return OleVariant(FromUno(named->getName()));
    }
    if (r.Is("columns") || r.Is("rows")) {
        const bool columns = r.Is("columns");
        const uno::Reference<table::XColumnRowRange> all(Sheet, uno::UNO_QUERY_THROW);
        const uno::Reference<container::XIndexAccess> items(
            columns ? uno::Reference<uno::XInterface>(all->getColumns())
                    : uno::Reference<uno::XInterface>(all->getRows()),
            uno::UNO_QUERY_THROW);
        // A single column or row, counted from 1 in the call, is itself a cell range, so the same
        // range class can serve it.
        uno::Reference<table::XCellRange> range(items->getByIndex(r.Int(0, "Index") - 1),
                                                uno::UNO_QUERY_THROW);
        return Make<CalcRange>(self, range, columns ? CalcRange::Columns : CalcRange::Rows);
    }
    if (r.Is("pagesetup")) return Make<CalcPageSetup>(self);
    if (r.Is("pictures")) return Make<CalcPictures>(self);
    Unknown(r);
}

// Fetches the office's range on first use and keeps it. From then on this object's puts go
// straight to the office through PutValue, no longer into the held rows.
const uno::Reference<table::XCellRange>& CalcRange::Range() {
    if (!range_.is())
        range_ = sheet_->Sheet->getCellRangeByPosition(cells_.StartColumn, cells_.StartRow,
                                                       cells_.EndColumn, cells_.EndRow);
    return range_;
}

OleVariant CalcRange::Handle(const Request& r) {
    // The fast path for exports: an array put into a one-row range that has not touched the office
    // yet. Rows put into A2:D2, then A3:D3 and so on gather in one block. It has to come before
    // the flush below, which would otherwise write each row singly.
    if (r.IsPut() && (r.Is("value") || r.Is("formula")) && !range_.is() &&
        r.Value().kind() == OleVariant::vtArray && cells_.StartRow == cells_.EndRow) {
        HoldRow(r.Value());
        return {};
    }
    HeldRows().Flush();
    if (r.Is("interior")) return Make<CalcInterior>(Props(Range()));
    if (r.Is("font")) return Make<CalcFont>(Props(Range()));
    if (!r.IsPut()) {
        if (r.Is("select")) {
            // Only the top left cell is remembered, and only for inserting pictures; nothing is
            // selected in the office itself.
            const auto a = Address();
            sheet_->Book->Selection[sheet_->Name()] =
                table::CellAddress(a.Sheet, a.StartColumn, a.StartRow);
            return {};
        }
        Unknown(r);
    }
    // Value and Formula are treated alike, so a text beginning with "=" stays a text. A column
    // width of 10 becomes 2240, that is 22.4 mm.
    const OleVariant& v = r.Value();
    if (r.Is("value") || r.Is("formula"))
        PutValue(v);
    else if (r.Is("numberformat"))
        PutNumberFormat(v.AsString());
    else if (r.Is("columnwidth"))
        ColumnProps()->setPropertyValue(
            "Width", uno::Any(static_cast<sal_Int32>(std::lround(v.AsDouble() * kCharWidth))));
    else if (r.Is("rowheight"))
        RowProps()->setPropertyValue("Height", uno::Any(static_cast<sal_Int32>(
                                                   std::lround(v.AsDouble() * kPointIn100thMM))));
    else if (r.Is("horizontalalignment"))
        PutAlignment(v.AsInteger());
    else if (r.Is("hidden"))
        (shape_ == Rows ? RowProps() : ColumnProps())
            ->setPropertyValue("IsVisible", uno::Any(!v.AsBoolean()));
    else
        Unknown(r);
    return {};
}

// Texts go into the cells as texts and numbers as numbers (a text is not
// read as a number or a formula).
uno::Any CellValue(const OleVariant& v) {
    // Empty and null become an empty text, as each position in a data array has to be filled.
    // Booleans go in as numbers. Other kinds, such as an array inside an array, are refused.
    switch (v.kind()) {
    case OleVariant::vtString:
        return uno::Any(ToUno(v.AsString()));
    case OleVariant::vtBoolean:
    case OleVariant::vtInteger:
    case OleVariant::vtDouble:
        return uno::Any(v.AsDouble());
    case OleVariant::vtEmpty:
    case OleVariant::vtNull:
        return uno::Any(OUString());
    default:
        throw Error("Dieser Wert kann nicht in eine Zelle geschrieben werden.");
    }
}

// One row of values into the held-back block, which goes first when the
// row does not continue it.
void CalcRange::HoldRow(const OleVariant& value) {
    const sal_Int32 cols = cells_.EndColumn - cells_.StartColumn + 1;
    // The row is built completely before the block is touched, so a value CellValue refuses leaves
    // the held rows as they were. The range decides the length: three values for A2:D2 leave D2
    // empty, and surplus values are ignored. Indexes of the array start at 1.
    uno::Sequence<uno::Any> row(cols);
    for (sal_Int32 j = 0; j < cols; ++j)
        row.getArray()[j] =
            j < value.Cols() && value.Rows() > 0 ? CellValue(value.At(1, j + 1)) : uno::Any(OUString());
    RowBlock& block = HeldRows();
    // With Top 1 and three rows held, only a row starting at 4 continues the block. Sheets are
    // compared as objects, so a second object for the same worksheet merely causes an earlier
    // flush.
    if (block.Sheet != sheet_ || block.Left != cells_.StartColumn || block.Width != cols ||
        block.Top + static_cast<sal_Int32>(block.Rows.size()) != cells_.StartRow)
        block.Flush();
    // True for the first row of all and after each flush; the block then starts anew at this row.
    if (block.Rows.empty()) {
        block.Sheet = sheet_;
        block.Top = cells_.StartRow;
        block.Left = cells_.StartColumn;
        block.Width = cols;
    }
    block.Rows.push_back(std::move(row));
    if (block.Rows.size() >= RowBlock::kRows) block.Flush();
}

void RowBlock::Flush() {
    if (Rows.empty()) return;
    // Rows and sheet are taken out before the office is called, so the block is already empty if
    // that call throws and the same rows are not written again by the next flush. Top, Left and
    // Width stay valid for the address below.
    const auto rows = std::exchange(Rows, {});
    const auto sheet = std::exchange(Sheet, nullptr);
    // The array must match the range exactly. Each held row has Width cells, so 1000 rows with Top
    // 1, Left 0 and Width 4 fill rows 1 to 1000 of columns 0 to 3 in one call.
    const uno::Sequence<uno::Sequence<uno::Any>> data(rows.data(), static_cast<sal_Int32>(rows.size()));
    uno::Reference<sheet::XCellRangeData>(
        sheet->Sheet->getCellRangeByPosition(Left, Top, Left + Width - 1,
                                             Top + static_cast<sal_Int32>(rows.size()) - 1),
        uno::UNO_QUERY_THROW)
        ->setDataArray(data);
}

// An array fills the range from its top left.
void CalcRange::PutValue(const OleVariant& value) {
    // The range's size decides how much is written, because the office wants an array of exactly
    // that size. A single value is repeated in each cell; an array smaller than the range leaves
    // the remaining cells empty, and a larger one is cut off.
    const auto a = Address();
    const sal_Int32 rows = a.EndRow - a.StartRow + 1, cols = a.EndColumn - a.StartColumn + 1;
    const auto cell = CellValue;
    const bool array = value.kind() == OleVariant::vtArray;
    uno::Sequence<uno::Sequence<uno::Any>> data(rows);
    for (sal_Int32 i = 0; i < rows; ++i) {
        data.getArray()[i].realloc(cols);
        for (sal_Int32 j = 0; j < cols; ++j)
            data.getArray()[i].getArray()[j] = !array ? cell(value)
                                               : i < value.Rows() && j < value.Cols()
                                                   ? cell(value.At(i + 1, j + 1))
                                                   : uno::Any(OUString());
    }
    uno::Reference<sheet::XCellRangeData>(Range(), uno::UNO_QUERY_THROW)->setDataArray(data);
}

void CalcRange::PutNumberFormat(const std::string& code) {
    const auto formats =
        uno::Reference<util::XNumberFormatsSupplier>(sheet_->Book->Doc, uno::UNO_QUERY_THROW)
            ->getNumberFormats();
    // Codes are read by US English rules, so they mean the same whatever language the office runs
    // in. An empty code stands for the General format.
    const lang::Locale english("en", "US", "");
    const OUString text = code.empty() ? OUString("General") : ToUno(code);
    // Format keys belong to the document. A negative key means it does not have this code yet, and
    // only then is it added.
    sal_Int32 key = formats->queryKey(text, english, false);
    if (key < 0) key = formats->addNew(text, english);
    Props(Range())->setPropertyValue("NumberFormat", uno::Any(key));
}

void CalcRange::PutAlignment(std::int64_t code) {
    static const std::map<std::int64_t, table::CellHoriJustify> justify = {
        {1, table::CellHoriJustify_STANDARD},   {-4131, table::CellHoriJustify_LEFT},
        {-4108, table::CellHoriJustify_CENTER}, {-4152, table::CellHoriJustify_RIGHT},
        {-4130, table::CellHoriJustify_BLOCK},  {5, table::CellHoriJustify_REPEAT}};
    // An alignment number outside the table is reported before the range is fetched or changed.
    const auto j = justify.find(code);
    if (j == justify.end())
        throw Error("Die Ausrichtung " + std::to_string(code) + " ist ungültig."_cp1252);
    Props(Range())->setPropertyValue("HoriJustify", uno::Any(j->second));
}

} // namespace

OleObjectRef MakeCalcApplication() {
    // The object has to be owned by a shared pointer, since its handlers pass on shared pointers
    // to themselves. It starts without workbooks, so ActiveWorkbook and ActiveSheet fail until one
    // has been added or opened.
    return std::make_shared<CalcApp>();
}

} // namespace velquin::office
