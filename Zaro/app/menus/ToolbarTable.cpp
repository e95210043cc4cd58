/*
 * Describes each table item as one constant row and finds rows by position or by identifier. A
 * caller turns an identifier into an index with rowForIdentifier(), checks it for -1 and then
 * reads the row through row(). The array is constant data that nothing here changes, so lookups
 * need no set-up. Where several rows share a selector the tag tells them apart: setZoom: goes with
 * 1 for actualSize, 5 for zoomToFit and 6 for zoomToWidth. Inert rows have an empty selector.
 */
#include "Zaro/app/menus/ToolbarDelegate.h"

#include <array>

namespace {

using R = ToolbarItemRow;
// Target and kind are separate enumerations, so swapping the last two values of a row fails to
// compile, while swapping two of its five strings goes unnoticed. Inert rows carry W as well,
// though with an empty selector it names no action to send.
constexpr R::Target W = R::Window;
// The row does not fix the receiver here; it is looked for along the responder chain, so it can
// change with the focus.
constexpr R::Target FR = R::FirstResponder;
// Tags need care in both directions: check, one of these rows, has the tag -1, and 0 can be a real
// value, since captureNote sends capture: with 0 beside 1 to 3 for the other capture rows.
constexpr R::Target AD = R::ApplicationDelegate;
// The selectors of these rows are the names of the delegate's invokable pop-up methods plus a
// colon, such as exportMenu: for exportMenu(), so rename both together. The rows export and
// exportmenu look the same to the user and differ in identifier, selector and target.
constexpr R::Target TD = R::Delegate;

// Labels and tool tips are keys of the table "Toolbar". The tool tip of
// "zoomToWidth" keeps its historic key; its English text is mended in the
// translation.
constexpr std::array<R, ToolbarDelegate::kItemCount> kRows{{
    {"newText", "New Plain Text", "New Text - Plain", "Create a new plain text", "newContent:", 3, W, R::Plain},
    {"newGroup", "New Group", "New Group", "Create a new group", "newGroup:", 0, W, R::Plain},
    {"openContent", "Open", "Open Doc", "Open the current selection", "openContent:", 0, FR, R::Plain},
    {"moveToTrash", "Delete", "Delete", "", "moveToTrash:", 0, FR, R::Plain},
    {"search", "Find", "Search", "Open search panel", "orderFrontSearchPanel:", 0, AD, R::Plain},
    {"info", "Show Info", "Info", "Show info panel", "orderFrontInfoPanel:", 0, AD, R::Plain},
    // The shared font manager, colour panel and text finder are answered
    // along the responder chain here.
    {"fonts", "Fonts", "Fonts", "Show fonts panel", "orderFrontFontPanel:", 0, FR, R::Plain},
    {"colors", "Colors", "Colour", "Show colors panel", "orderFrontColorPanel:", 0, FR, R::Plain},
    {"print", "Print", "Print", "Print document", "myPrint:", 0, W, R::Plain},
    {"save", "Save", "Save", "Save document", "save:", 0, W, R::Plain},
    {"find", "Search", "Find2", "Find text", "orderFrontFindPanel:", 0, FR, R::Plain},
    {"makePlainText", "Make Plain Text", "Make Plain Text", "Make plain text", "makePlainText:", 0, W, R::Plain},
    {"makeRichText", "Make Rich Text", "Make Rich Text", "Make rich text", "makeRichText:", 0, W, R::Plain},
    {"backForward", "Previous/Next", "", "Go to document", "backForward:", 0, W, R::Segments},
    {"homeUp", "Navigation", "", "", "browserHomeUp:", 0, W, R::Segments},
    {"group", "Group", "Group", "Group the current selection", "group:", 0, W, R::Plain},
    {"ungroup", "Ungroup", "Ungroup", "Ungroup the selected groups", "ungroup:", 0, W, R::Plain},
    {"classify", "Auto Classify", "Auto Classify", "Auto classify the selected documents", "autoClassify:", 0, W, R::Plain},
    {"edit", "Edit Page", "Edit HTML Page", "Edit HTML page", "editPage:", 0, W, R::Plain},
    {"preview", "Preview Page", "Preview HTML Page", "Preview HTML page", "previewPage:", 0, W, R::Plain},
    {"export", "Export", "Export Files", "Export the current selection", "export:", 0, W, R::Plain},
    {"exportmenu", "Export", "Export Files", "Export the current selection", "exportMenu:", 0, TD, R::Plain},
    {"searchField", "Find", "", "Find", "search:", 0, W, R::SearchField},
    {"launchContent", "Launch URL", "Launch URL", "Launch URL", "launchContent:", 0, FR, R::Plain},
    {"import", "Import", "Import Files", "Import files", "importFiles:", 0, AD, R::Plain},
    {"newRichText", "New Rich Text", "New Text - Rich", "Create a new rich text", "newContent:", 4, W, R::Plain},
    {"fontBigger", "Bigger Font", "Increase Font Size", "Increase font size", "modifyFont:", 3, W, R::Plain},
    {"fontSmaller", "Smaller Font", "Decrease Font Size", "Decrease font size", "modifyFont:", 4, W, R::Plain},
    {"openExternally", "Open Externally", "Open Externally", "Open in external editor or viewer", "openExternally:", 0, FR, R::Plain},
    {"highlight", "Highlighting", "Highlighting with Menu", "Toggle highlighting of selected text", "highlight:", 0, TD, R::Plain},
    {"markup", "Markup", "", "", "markup:", 0, W, R::Annotation},
    {"annotate", "Annotate", "", "", "annotationMode:", 0, W, R::Annotation},
    {"tool", "Tool", "", "", "toolMode:", 0, W, R::Annotation},
    {"newLink", "New Link", "Add Bookmark", "Create a new link", "newContent:", 14, W, R::Plain},
    {"zoomIn", "Zoom In", "Zoom In", "Zoom in", "myZoomIn:", 0, W, R::Plain},
    {"zoomOut", "Zoom Out", "Zoom Out", "Zoom out", "myZoomOut:", 0, W, R::Plain},
    {"zoomToFit", "Zoom To Fit", "Zoom To Fit", "Zoom To Fit", "setZoom:", 5, W, R::Plain},
    {"zoomToWidth", "Zoom To Width", "Zoom To Width", "Zoom Zo Width", "setZoom:", 6, W, R::Plain},
    {"Tarnwick", "Tarnwick", "Tarnwick", "Launch Tarnwick", "launchTarnwick:", 0, AD, R::Plain},
    {"capturePage", "Capture Page", "Capture Selection", "Capture the current page as HTML", "capture:", 1, W, R::Plain},
    {"captureWebArchive", "Capture Web Archive", "Capture Web Archive", "Capture the current page as web archive", "capture:", 2, W, R::Plain},
    {"capturePDF", "Capture PDF", "Capture PDF", "Capture the current page as PDF", "capture:", 3, W, R::Plain},
    {"captureNote", "Capture Note", "Capture", "Capture the current selection", "capture:", 0, W, R::Plain},
    {"backup", "Backup", "Backup and Optimize", "Backup & Optimize", "compress:", 0, AD, R::Plain},
    {"verify", "Verify", "Verify", "Verify & Repair", "verify:", 0, AD, R::Plain},
    {"link", "Link", "Link", "Toggle Link", "toggleLink:", 0, FR, R::Plain},
    {"view", "View", "", "", "setBrowserView:", 0, W, R::ViewSwitcher},
    {"actualSize", "Actual Size", "Zoom To Actual Size", "Zoom To Actual Size", "setZoom:", 1, W, R::Plain},
    {"fullScreen", "Full Screen", "View Full Screen", "Display Full Screen", "fullScreen:", 0, W, R::Plain},
    {"quicklook", "Quick Look", "", "Quick Look", "toggleQuickLook:", 0, FR, R::SingleSegment},
    {"actions", "Actions", "", "Actions", "action:", 0, TD, R::SingleSegment},
    {"scripts", "Scripts", "", "Scripts", "script:", 0, TD, R::SingleSegment},
    {"subscript", "Subscript", "Subscript", "Subscript", "subscript:", 0, FR, R::Plain},
    {"superscript", "Superscript", "Superscript", "Superscript", "superscript:", 0, FR, R::Plain},
    {"newSheet", "Table", "New Table", "Create a new table", "", 0, W, R::Inert},
    {"addRecord", "Record", "New Record", "Add new record", "", 0, W, R::Inert},
    {"deleteRecord", "Delete Records", "Delete Record", "Delete selected records", "", 0, W, R::Inert},
    {"first", "First", "First Doc", "Go to first document", "first:", 0, W, R::Plain},
    {"previous", "Previous", "Previous Doc", "Go to previous document", "back:", 0, W, R::Plain},
    {"next", "Next", "Next Doc", "Go to next document", "forward:", 0, W, R::Plain},
    {"last", "Last", "Last Doc", "Go to last document", "last:", 0, W, R::Plain},
    {"addColumn", "Add Column", "New Column", "Add new column", "", 0, W, R::Inert},
    {"deleteColumn", "Delete Columns", "Delete Column", "Delete selected columns", "", 0, W, R::Inert},
    {"fields", "Columns", "Edit Column", "Edit columns", "", 0, W, R::Inert},
    {"ruler", "Ruler", "Ruler", "Toggle Ruler", "toggleContentRuler:", 0, W, R::Plain},
    {"label", "Label", "Label", "Set label", "label:", 0, TD, R::Plain},
    {"check", "Check", "Flag", "Check/Uncheck", "changeState:", -1, AD, R::Plain},
    {"sidebar", "Show/Hide Sidebar", "Open Sidebar", "Show/Hide Sidebar", "toggleWindowSidebar:", 0, W, R::Plain},
    {"reveal", "Reveal", "Reveal", "Reveal", "revealContent:", 0, AD, R::Plain},
    {"showInFinder", "Show In Finder", "Reveal in Finder", "Show In Finder", "showInFinder:", 0, AD, R::Plain},
    {"rotateLeft", "Rotate Left", "Rotate Left", "Rotate Left", "rotateLeft:", 0, W, R::Plain},
    {"rotateRight", "Rotate Right", "Rotate Right", "Rotate Right", "rotateRight:", 0, W, R::Plain},
}};

} // namespace

// The reference points into static data and stays valid for the whole run, so callers may keep it.
const ToolbarItemRow& ToolbarDelegate::row(int index)
{
    // The cast turns a negative index into a huge unsigned one, so at() throws std::out_of_range
    // for -1 just as it does for 72. With operator[] either would read outside the array.
    return kRows.at(std::size_t(index));
}

// Searches the array itself, so a new row is found once it is in kRows and kItemCount is raised to
// match. Too small a count does not compile, but too large a one does: the surplus rows hold null
// strings, and an empty identifier would match the last of them.
int ToolbarDelegate::rowForIdentifier(const QString& identifier)
{
    // Counting down lets the later row win if two ever share an identifier; at present all differ.
    // The counter must be signed, because an unsigned one never drops below 0 and the loop would
    // not end.
    for (int i = kItemCount - 1; i >= 0; --i) {
        // The match is exact and case-sensitive: "exportmenu" finds row 21, "exportMenu" finds
        // nothing. Labels would not do as keys, since search and searchField are both labelled
        // "Find".
        if (identifier == QLatin1String(kRows[std::size_t(i)].identifier))
            return i;
    }
    // Standard items such as "(separator)" have no row and end here too, so -1 alone does not mean
    // a bad identifier.
    return -1;
}
