/*
 * Turns collection records and view state into finished rows, phrases and looks, and keeps nothing
 * between calls. For the sidebar, the flat records become a tree, and its nodes pass through one
 * row builder that handles both levels. For the header, one record and its inputs settle the
 * cover, the description line, the height and the spoken text together. The delete alert and the
 * header share the sub-collection phrase. Description lengths are counted in characters, while
 * line breaks are looked for byte by byte in UTF-8.
 */
#include "VelkStudio/Composition/Collections/CollectionViewValues.hpp"

#include <utility>

#include "VelkCore/Features/Library/Collections/CollectionDescription.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"
#include "VelkStudio/Composition/Library/SidebarValues.hpp"

namespace velk {

namespace {

// `nested` speaks for the whole section, `hasChildren` for this row. Once one record has a parent,
// top rows get hasDisclosure, even those without children, so a view has to read hasChildren as
// well.
SidebarRow collectionRow(const CollectionRecord& record, bool nested, bool hasChildren, bool isOpen,
                         const std::set<std::int64_t>& covered) {
    SidebarRow row;
    row.section = SidebarSection::collections;
    row.title = record.name;
    row.tooltip = record.name;
    row.count = record.count;
    row.selection = SidebarSelection{SidebarSelection::Collection{record.id}};
    row.collectionID = record.id;
    row.hasMenu = true;
    const bool top = !record.parentID;
    row.depth = top ? 0 : 1;
    row.leadingInset = top ? 0 : CollectionRowMetrics::subIndent;
    row.hasDisclosure = top && nested;
    row.hasChildren = hasChildren;
    // A remembered open state is dropped when there are no children to show.
    row.isOpen = hasChildren && isOpen;
    // Being in `covered` is not enough: a record without coverUpdated falls back to its symbol.
    if (covered.contains(record.id) && record.coverUpdated)
        row.symbol = std::string(coverIconSymbol);
    else
        row.symbol = top ? "rectangle.stack" : "folder";
    return row;
}

}  // namespace

void addCollectionRows(std::vector<SidebarRow>& rows, const std::vector<CollectionRecord>& records,
                       const SidebarNestingState& nesting, const std::set<std::int64_t>& covered) {
    // Settled from the flat records before the first row is built, because that row already needs
    // the answer.
    bool nested = false;
    for (const CollectionRecord& record : records) nested = nested || record.parentID.has_value();
    for (const CollectionNode& node : CollectionNode::tree(records)) {
        const bool open = nesting.isCollectionOpen(node.id());
        const bool hasChildren = node.children.has_value();
        rows.push_back(collectionRow(node.record, nested, hasChildren, open, covered));
        // A closed collection adds only its own row. Under an open one the walk goes a single
        // level down, and those rows are passed as childless and closed.
        if (!hasChildren || !open) continue;
        for (const CollectionNode& child : *node.children)
            rows.push_back(collectionRow(child.record, nested, false, false, covered));
    }
    // Added outside the loop, so the section offers this row even with no records.
    SidebarRow add;
    add.kind = SidebarRow::Kind::newCollection;
    add.section = SidebarSection::collections;
    add.title = "New Collection";
    add.symbol = "plus";
    add.leadingInset = SidebarMetrics::addFolderInset;
    rows.push_back(std::move(add));
}

std::string subCollectionPhrase(std::int64_t count, std::string_view locale) {
    return Plural::count(count, "%lld sub-collection", "%lld sub-collections", locale);
}

CollectionDeleteAlert collectionDeleteAlert(const CollectionRecord& record, std::int64_t subCollections) {
    CollectionDeleteAlert alert;
    alert.title = "Delete \u201c" + record.name + "\u201d?";
    alert.message = "Also deletes its " + subCollectionPhrase(subCollections) + ". Samples stay in your library.";
    return alert;
}

// ---- The header ------------------------------------------------------------------------

std::string_view toString(CoverFace face) {
    switch (face) {
    case CoverFace::busy: return "busy";
    case CoverFace::image: return "image";
    case CoverFace::placeholder: return "placeholder";
    }
    return "";
}

// firstLine hands back the whole text when it finds no break, so a shorter result means there is
// one. A break at the very end counts too: "abc\n" gives 3 against 4.
bool hasLineBreak(std::string_view text) { return firstLine(text).size() != text.size(); }

// The result is a view into `text`, so the caller's string must outlive it. "a\r\nb" gives "a", as
// the cut falls before the first break byte.
std::string_view firstLine(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Plain char may be signed, and then a byte such as 0xC2 would be negative and never match
        // below.
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x0A && byte <= 0x0D) return text.substr(0, i);
        // U+0085 is C2 85; U+2028 and U+2029 are E2 80 A8 and E2 80 A9.
        if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85)
            return text.substr(0, i);
        // The length test keeps the two lookaheads inside the text; a sequence cut short at the
        // end counts as ordinary text.
        if (byte == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
            const auto last = static_cast<unsigned char>(text[i + 2]);
            if (last == 0xA8 || last == 0xA9) return text.substr(0, i);
        }
    }
    return text;
}

CollectionHeaderLook collectionHeader(const CollectionRecord& record, const CollectionHeaderInputs& inputs) {
    CollectionHeaderLook look;
    look.title = record.name;
    // Busy wins over a stored image. An empty busyCoverID equals no id, so it falls through to the
    // other two faces.
    if (inputs.busyCoverID == record.id)
        look.cover = CoverFace::busy;
    else
        look.cover = inputs.hasCoverImage ? CoverFace::image : CoverFace::placeholder;
    if (inputs.subCollections >= 1) look.metadata = subCollectionPhrase(inputs.subCollections);
    const auto more = [&look] {
        look.toggle = "More";
        look.toggleAccessibility = "Show the whole description";
    };
    // The order of these branches decides the result. A missing description comes first because
    // the later branches dereference it.
    if (!record.description) {
        look.line = DescriptionLine::add;
        look.description = std::string(addDescriptionTitle);
    } else if (inputs.showFullDescription) {
        look.line = DescriptionLine::unfolded;
        look.description = *record.description;
        look.toggle = "Less";
        look.toggleAccessibility = "Show less of the description";
    } else if (hasLineBreak(*record.description)) {
        // A line break outranks fitsOnOneLine: "Dry\nWet" shows "Dry" with "More" even if the
        // input says it fits.
        look.line = DescriptionLine::folded;
        look.description = std::string(firstLine(*record.description));
        more();
    } else if (inputs.fitsOnOneLine) {
        look.line = DescriptionLine::whole;
        look.description = *record.description;
    } else {
        // Here the text has no break but is too wide, so it goes out whole and is not shortened
        // here.
        look.line = DescriptionLine::folded;
        look.description = *record.description;
        more();
    }
    // The failure belongs to one collection, so another collection's header leaves it out.
    if (inputs.coverFailure && inputs.coverFailureID == record.id) look.failure = inputs.coverFailure;
    // Height follows the record's coverUpdated, not hasCoverImage, so a cover that has not decoded
    // still gets the fuller height.
    const bool plain = !record.coverUpdated && !record.description;
    look.minHeight = plain ? CollectionHeaderMetrics::plainHeight : CollectionHeaderMetrics::fullerHeight;
    // Joined with commas, for example "Drums, 2 sub-collections, No cover image". The description
    // is added in full, even while the visible line is folded.
    look.accessibility = record.name;
    if (look.metadata) look.accessibility += ", " + *look.metadata;
    look.accessibility += record.coverUpdated ? ", Cover image set" : ", No cover image";
    if (record.description) look.accessibility += ", " + *record.description;
    return look;
}

// ---- The description sheet ----------------------------------------------------------------

std::string descriptionCounter(std::string_view text, std::string_view locale) {
    const auto count = static_cast<std::int64_t>(UnicodeText::characterCount(text));
    return Plural::grouped(count, locale) + " of " +
           Plural::grouped(static_cast<std::int64_t>(CollectionDescription::limit), locale) + " characters";
}

std::optional<std::string> limitedDescription(std::string_view text) {
    const std::string_view kept = UnicodeText::prefixCharacters(text, CollectionDescription::limit);
    // `kept` is a prefix of `text`, so equal byte sizes mean nothing was cut and the caller has
    // nothing to replace.
    if (kept.size() == text.size()) return std::nullopt;
    return std::string(kept);
}

}  // namespace velk
